// Reading a question against the model's relations (formula capabilities).
//
// `read_with_relation` analyses the question once and reads it against at
// most 40 of the best-ranked capabilities that are relations; it gives their
// readings, best first, and the notes about the question as a whole, which
// the ask flow passes on. `read_one_relation` reads one relation: the label of
// the asked quantity chooses the target symbol; the relation's required
// situations must be stated (a doubt otherwise) and none of its excluded ones
// may be (no reading); every stated quantity goes to an input of its
// dimension by the words around it, or the relation gives no reading; implied
// phrases fill further inputs; inputs without a value or a standing default
// are needed; an asked word that the target does not explain is a doubt.
// Inputs are texts (the number as written and its unit), converted by the
// engine when it solves. Nothing fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ask/procedure_reader.hpp"
#include "engine/ask/relation_question.hpp"
#include "engine/core/pack.hpp"
#include "engine/search/search.hpp"
#include "engine/search/word_index.hpp"
#include "engine/search/words.hpp"

namespace merido {

struct RelationReadings {
  std::vector<Reading> readings;   // in the order of the ranked list
  std::vector<QuestionNote> notes;  // about the whole question
};

// `ranked` is the question's capability scores, best first.
RelationReadings read_with_relation(const ReaderIndex& index, const TokenList& question,
                                    const std::vector<CapabilityScore>& ranked, const EngineModel& model);

// The reading of `relation` with the question's word score for it; none when
// the relation cannot read the question.
std::optional<Reading> read_one_relation(const RelationQuestion& question, const Relation& relation, float word_score,
                                         const WordWeights& idf, const EngineModel& model);

}  // namespace merido
