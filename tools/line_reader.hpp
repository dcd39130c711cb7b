// What the line drivers share: standard input read as lines, in bulk.
//
// A line is handed out as a view of the reader's buffer, without its line
// feed, and lasts until the next call; the last line may lack its line feed.
// A request line of many megabytes costs its reads and little more: the
// buffer is never cleared (read() writes every byte handed out) and grows by
// remapping its pages.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

namespace merido {

class LineReader {
 public:
  // The next line without its end of line, or nothing at the end of input.
  // The view lasts until the next call.
  std::optional<std::string_view> next() {
    for (;;) {
      if (const char* end = find_end_of_line()) {
        const std::size_t at = static_cast<std::size_t>(end - buffer_.get());
        return take(at, at + 1);
      }
      scanned_ = size_;
      if (eof_) {
        if (start_ < size_) return take(size_, size_);
        return std::nullopt;
      }
      fill();
    }
  }

  // Whether a read would return at once: input waiting or its end.
  bool input_waiting() const {
    if (find_end_of_line() != nullptr || eof_) return true;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  const char* find_end_of_line() const {
    if (scanned_ >= size_) return nullptr;
    return static_cast<const char*>(std::memchr(buffer_.get() + scanned_, '\n', size_ - scanned_));
  }

  std::string_view take(std::size_t end, std::size_t next) {
    std::string_view line(buffer_.get() + start_, end - start_);
    start_ = next;
    scanned_ = next;
    return line;
  }

  void fill() {
    // Move the unfinished line to the front (nothing moves while one long
    // line is read), make room for at least one chunk, and read into it.
    if (start_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + start_, size_ - start_);
      size_ -= start_;
      scanned_ -= start_;
      start_ = 0;
    }
    if (capacity_ - size_ < kChunk) {
      // realloc moves a large block by remapping its pages, not by copying
      // them.
      const std::size_t capacity = std::max(capacity_ * 2, size_ + kChunk);
      char* grown = static_cast<char*>(std::realloc(buffer_.get(), capacity));
      if (grown == nullptr) {
        std::cerr << "no memory for an input line of " << size_ << " bytes\n";
        std::exit(1);
      }
      (void)buffer_.release();
      buffer_.reset(grown);
      capacity_ = capacity;
    }
    ssize_t got = 0;
    do {
      got = read(STDIN_FILENO, buffer_.get() + size_, capacity_ - size_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      eof_ = true;
    } else {
      size_ += static_cast<std::size_t>(got);
    }
  }

  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;  // no end of line before this position
  bool eof_ = false;
};

}  // namespace merido
