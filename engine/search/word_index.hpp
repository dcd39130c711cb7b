// The word index of a model: what capability search and the question reader
// know about each capability's words.
//
// `build_reader_index` makes one `IndexEntry` per capability (every relation,
// then every procedure, in the model's order) with its texts as weighted sets
// of content words, the idf of every word (32-bit, ln(N / df + 1)), the sorted
// vocabulary, each capability's name words with their idf total, the input
// symbols, and the procedures grouped by the shape of their inputs (input
// signatures). It also holds every text that search and the question reader
// read of a capability already read into tokens and words (snippets, names,
// meanings, symbols), so that no search and no reading tokenizes them again.
// Building never fails: every text reads into words and empty fields are
// allowed.
//
// `reader_index` hands out the index of a model from a process-wide
// `ModelCache` of at most 64 indexes, keyed by the model record's address and
// a fingerprint of its keys, names and counts. What a model cache holds is
// built outside the cache's lock; two threads that miss at the same time both
// build and both store. It is immutable and shared by reference count: a
// caller's reference stays valid after the cache evicted it. Should the
// cache's bookkeeping ever fail while it holds its lock, the cache counts as
// broken and is bypassed from then on (every call builds afresh and stores
// nothing).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/pack.hpp"
#include "engine/search/words.hpp"

namespace merido {

// One weighted field of an entry: the distinct content words of its texts.
struct WordField {
  float weight = 0.0f;
  WordSet words;
};

struct IndexEntry {
  std::string key;
  std::string name;
  // A procedure's topic, a relation's family, "_" read as a space; "other"
  // (procedure) or "formulas" (relation) when empty.
  std::string topic;
  // Procedure: name 4.0, key 3.5, keywords 3.0, topic 2.0, input and output
  // meanings 1.5, templates and questions 1.0, method 0.7. Relation: name 4.0,
  // key 3.5, family 2.0, symbol descriptions 1.5, examples 1.0, assumptions 0.7.
  std::vector<WordField> fields;
  // Procedure: templates, questions, method; relation: examples, equation.
  std::vector<std::string> snippets;
  std::string method;  // a relation's equation
  CapabilityKind kind = CapabilityKind::Procedure;
  std::string key_lower;   // lower_case(key)
  std::string name_lower;  // lower_case(name)
  // Per snippet, the vocabulary positions of its content words, ascending
  // and each once. A word outside the vocabulary is left out: only
  // vocabulary words are ever matched.
  std::vector<std::vector<std::uint32_t>> snippet_words;
};

// One text read once: its tokens (tokenize_question), its content words
// (content_words: in order, repeats kept) and the same words as a set.
struct ReadText {
  TokenList tokens;
  std::vector<std::string> content;
  WordSet words;
};

// An input or output of a procedure, read once.
struct SlotWords {
  ReadText meaning;
  std::string meaning_lower;              // lower_case(meaning)
  std::string symbol_lower;               // lower_case(symbol)
  std::vector<std::string> symbol_parts;  // normalize_word of each "_" piece of symbol_lower
  std::string symbol_word;                // normalize_word(symbol_lower)
  WordSet words;                          // the meaning's content words and the symbol parts
};

// The texts of one procedure as the question reader reads them, read once
// when the index is built.
struct ProcedureWords {
  const Capability* source = nullptr;  // the record they were read from
  ReadText name;
  ReadText topic;
  std::vector<ReadText> keywords;
  std::vector<SlotWords> inputs;   // in the procedure's input order
  std::vector<SlotWords> outputs;  // in its output order
};

// Reads the texts of one procedure.
ProcedureWords read_procedure_words(const Capability& procedure);

// An entry's name as distinct content words in byte order, and the sum of
// their idf values (0 when the name has no content word).
struct NameWords {
  std::vector<std::string> words;
  float idf_total = 0.0f;
};

// One input of a procedure: its type ("number" when the pack gives none) and
// its quantity kind as written.
struct InputSlot {
  std::string type;
  std::string kind;

  auto operator<=>(const InputSlot&) const = default;
};

// Slots sorted by type, then kind, in byte order. A full signature ends with
// the marker slot ("*", "all"), which keeps it apart from required ones.
using InputSignature = std::vector<InputSlot>;

// The entries that hold one vocabulary word, each with the highest weight of
// its fields that hold it (the best field pairing of a match only needs that).
struct WordPosting {
  std::uint32_t entry = 0;
  float weight = 0.0f;
};

struct ReaderIndex {
  std::vector<IndexEntry> entries;
  std::vector<std::string> vocabulary;  // every word of every field, byte order
  std::vector<NameWords> name_words;    // one per entry, at the entry's position
  WordWeights idf;                      // the idf of every vocabulary word
  WordSet input_symbols;                // lower-cased input and relation symbols
  // Each required and each full signature -> the keys of the procedures that
  // have it, in the model's order.
  std::map<InputSignature, std::vector<std::string>> signatures;

  // For scoring: vocabulary word -> its position, and per position the entries
  // that hold it.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> word_positions;
  std::vector<std::vector<WordPosting>> postings;
  // Per vocabulary position, the word's character count and its letter_mask.
  std::vector<std::uint32_t> vocabulary_chars;
  std::vector<std::uint64_t> vocabulary_letters;

  // One per procedure of the model, in the model's order, and each key's
  // first position there.
  std::vector<ProcedureWords> procedure_words;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> procedure_positions;

  // The idf of `word`; 0 for a word outside the vocabulary.
  float idf_of(std::string_view word) const;
};

// Near misses compare the first 40 characters of two words.
inline constexpr std::size_t kNearMissChars = 40;

// One bit for each character among the first 40 of `word`, bit (code point
// mod 64). An edit adds at most one character that the other word lacks and
// removes at most one, so two words at edit distance d each have at most d
// bits that the other lacks: the cheap test that skips most comparisons.
std::uint64_t letter_mask(std::string_view word);

// The words of `procedure`: the index's own when the index was built from
// that very record, else read now into `spare` (a procedure of another model,
// or a copy).
const ProcedureWords& procedure_words(const ReaderIndex& index, const Capability& procedure, ProcedureWords& spare);

// The index of the model `model`, from the cache or freshly built.
std::shared_ptr<const ReaderIndex> reader_index(const EngineModel& model);
// The same for a caller that has the model's fingerprint (model_fingerprint)
// at hand, so that it is not computed again.
std::shared_ptr<const ReaderIndex> reader_index(const EngineModel& model, std::uint64_t fingerprint);

// A new index of the model; reader_index calls it on a miss.
ReaderIndex build_reader_index(const EngineModel& model);

// SipHash-1-3 (keys 0) of the model's name and version, the number of its
// forms, every relation's key, and every procedure's key, name, number of
// templates and number of inputs. Texts are fed as their bytes and 0xFF,
// numbers as 8 little-endian bytes.
std::uint64_t model_fingerprint(const EngineModel& model);

// A process-wide cache of what is built from a model (its word index, the
// question reader's forms): at most 64 records, oldest evicted first, keyed by
// the model record's address and its fingerprint.
template <class T>
class ModelCache {
 public:
  static constexpr std::size_t kRecords = 64;

  // Room for every record up front, so that storing one never allocates
  // while the lock is held.
  ModelCache() { records_.reserve(kRecords + 1); }
  ModelCache(const ModelCache&) = delete;
  ModelCache& operator=(const ModelCache&) = delete;

  // The cached value of `model`, whose fingerprint is `fingerprint`, or
  // `build(model)` stored and returned.
  template <class Build>
  std::shared_ptr<const T> get(const EngineModel& model, std::uint64_t fingerprint, Build build) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!broken_) {
        for (const Record& record : records_) {
          if (record.model == &model && record.fingerprint == fingerprint) return record.value;
        }
      }
    }
    // Built without the lock, so that callers on other threads do not wait.
    Record record{&model, fingerprint, std::make_shared<const T>(build(model))};
    std::shared_ptr<const T> value = record.value;
    std::lock_guard<std::mutex> hold(lock_);
    if (broken_) return value;
    try {
      if (records_.size() >= kRecords) records_.erase(records_.begin());
      records_.push_back(std::move(record));
    } catch (...) {
      // The list may be half changed: never trust it again.
      broken_ = true;
    }
    return value;
  }

 private:
  struct Record {
    const EngineModel* model = nullptr;
    std::uint64_t fingerprint = 0;
    std::shared_ptr<const T> value;
  };

  std::mutex lock_;
  std::vector<Record> records_;  // oldest first, never more than kRecords
  bool broken_ = false;
};

// SipHash with `c_rounds` compression and `d_rounds` finalisation rounds and
// the 128-bit key (k0, k1), 64-bit result; the fingerprint is siphash(1, 3).
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

// Appends a field of `weight` whose words are the union of content_words of
// every text.
void add_word_field(std::vector<WordField>& fields, const std::vector<std::string>& texts, float weight);

// The sorted slots of a procedure's inputs (of its required inputs only when
// `required_only`).
InputSignature collect_input_slots(const std::vector<InputSpec>& inputs, bool required_only);

// Sorts in byte order (unsigned bytes; a text before every longer text it begins).
void sort_texts(std::vector<std::string>& texts);

// Removes adjacent repeats of a sorted list, keeping the first of each run.
void dedup_texts(std::vector<std::string>& texts);

}  // namespace merido
