// The question reader's entry: a question in words answered as one JSON reply.
//
// `ask` refuses questions over 2000 characters or 400 tokens, tries the
// model's documented questions first, and otherwise ranks the capabilities by
// the question's words, reads the question with the relation reader and the
// procedure reader against the best-ranked ones, marks a direction word
// (*not*, *clockwise*, ...) as a doubt of every reading, orders the readings
// and decides between them by fixed ratios: a complete reading is solved on
// the calling thread and answered; several close ones, or a complete reading
// far behind an incomplete one, give "AMBIGUOUS" with alternatives; an
// incomplete one says what is missing. Every outcome is a reply, never a
// failure. With MD_ASK_DEBUG exactly "1" (read once per call) the first 8
// readings are written to standard error, one line each.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ask/procedure_reader.hpp"
#include "engine/ask/relation_question.hpp"
#include "engine/base/json.hpp"
#include "engine/core/pack.hpp"
#include "engine/search/search.hpp"
#include "engine/search/word_index.hpp"

namespace merido {

JsonValue ask(const EngineModel& model, std::string_view question);

// The last step of `ask`: the reply chosen among the ordered readings, with
// the relation notes and the capability scores for the out-of-scope reply.
JsonValue reply_for_readings(const EngineModel& model, const ReaderIndex& index, const std::vector<Reading>& readings,
                             const std::vector<QuestionNote>& notes, const std::vector<CapabilityScore>& scores);

// By score, highest first; equal scores by capability key in byte order;
// stable.
void sort_readings(std::vector<Reading>& readings);

// Walks the complete readings after the first complete one, F, and gives
// those close to it: within a factor 1.2 of its score, or within a factor 2
// when both ask for the same target (by symbol, or by the asked words of the
// targets' meanings).
class CloseReadings {
 public:
  CloseReadings(const EngineModel& model, const std::vector<Reading>& readings, std::size_t first_complete);
  const Reading* next();

 private:
  const EngineModel& model_;
  const std::vector<Reading>& readings_;
  std::size_t first_;
  std::size_t at_;
};

const Reading* next_close_reading(CloseReadings& walk);

// The normalised words of the asked phrase of the meaning of the reading's
// target; none for a relation, a reading without target, or no words.
std::optional<std::vector<std::string>> target_words(const std::vector<Capability>& procedures,
                                                     const Reading& reading);

// Keeps only the readings of relations, in order.
void keep_relation_readings(std::vector<Reading>& readings, const std::vector<Relation>& relations);

// One debug line of a reading, without its line feed.
std::string reading_debug_line(const Reading& reading);

}  // namespace merido
