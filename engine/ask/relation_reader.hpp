// Reading a question against the model's relations (formula capabilities).
//
// `read_with_relation` gives the readings of the best-ranked relations for
// the question, best first, and the notes about the question as a whole that
// the ask flow passes on to every reading. Nothing fails.
#pragma once

#include <string>
#include <vector>

#include "engine/ask/procedure_reader.hpp"
#include "engine/core/pack.hpp"
#include "engine/search/search.hpp"
#include "engine/search/word_index.hpp"
#include "engine/search/words.hpp"

namespace merido {

struct RelationReadings {
  std::vector<Reading> readings;   // in the order of the ranked list
  std::vector<std::string> notes;  // about the whole question
};

// `ranked` is the question's capability scores, best first.
RelationReadings read_with_relation(const ReaderIndex& index, const TokenList& question,
                                    const std::vector<CapabilityScore>& ranked, const EngineModel& model);

}  // namespace merido
