// Explanations of failed relations: what is wrong with the inputs, in the
// user's terms, when a relation gives no single trustworthy value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/answer.hpp"
#include "engine/core/pack.hpp"
#include "engine/core/relation.hpp"

namespace merido {

// `x` at 4 significant digits, then a space and `unit` when it is not empty.
std::string value_with_unit(std::string_view unit, double x);

// The sentence that explains `failure`: which quantity, what value it would
// take and what its domain requires. Empty when the failure's quantity is not
// among `quantities` or the failure lists no values.
std::string explain_inadmissible(const std::vector<RelationSymbol>& quantities, const EngineModel& model,
                                 const RelationFailure& failure, const GivenTexts& given_texts);

// The short text that stands in when explain_inadmissible has nothing to say.
std::string failure_fallback(const std::vector<RelationSymbol>& quantities, const RelationFailure& failure);

// The outcome code of a failure kind.
Outcome failure_outcome(const RelationFailure& failure);

// The answer to a request whose relation failed: the outcome of the failure,
// "{relation name}: {explanation}", the target as solved_for and the SI
// inputs; every other field empty.
Answer relation_failure_answer(const Relation& relation, const EngineModel& model, const RelationFailure& failure,
                               const GivenTexts& given_texts, std::string_view target, const SiValues& si);

}  // namespace merido
