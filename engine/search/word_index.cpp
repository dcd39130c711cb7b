/*
 * Builds and caches the search index of a model. Each relation and then each procedure becomes an
 * IndexEntry whose texts are weighted sets of content words. Document frequencies across entries
 * give the idf, and a sorted vocabulary gives every word a position with postings, a character
 * count and a letter mask. Procedures are also read once into ProcedureWords and grouped by input
 * signature. build_reader_index must follow its step order, because postings, snippet positions
 * and name idf totals all need the vocabulary and idf built before them. reader_index keys its
 * process-wide cache by the model's address and a SipHash fingerprint of the model's keys, names
 * and counts.
 */
#include "engine/search/word_index.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"

namespace merido {
namespace {

// The tokenizer keeps "_" inside a word, so "heat_flux" would stay one word; spacing it first
// yields the two words "heat" and "flux".
std::string spaced(std::string_view text) { return replace_all(text, "_", " "); }

IndexEntry relation_entry(const Relation& relation) {
  IndexEntry entry;
  entry.key = relation.key;
  entry.name = relation.name;
  // An empty family still adds the family field at weight 2.0, but with no words, so every
  // relation entry has the same number of fields.
  entry.topic = relation.family.empty() ? std::string("formulas") : spaced(relation.family);
  entry.kind = CapabilityKind::Formula;
  entry.method = relation.equation;
  std::vector<std::string> descriptions;
  for (const RelationSymbol& symbol : relation.symbols) {
    // Each symbol's description and its spaced kind share one text, so words of both land in the
    // 1.5 field.
    descriptions.push_back(symbol.desc + " " + spaced(symbol.kind));
  }
  // A word found in several fields is weighted later by the highest of them, for example 4.0 for a
  // word in both the name and the examples.
  add_word_field(entry.fields, {relation.name}, 4.0f);
  add_word_field(entry.fields, {spaced(relation.key)}, 3.5f);
  add_word_field(entry.fields, {spaced(relation.family)}, 2.0f);
  add_word_field(entry.fields, descriptions, 1.5f);
  add_word_field(entry.fields, relation.examples, 1.0f);
  add_word_field(entry.fields, relation.assumptions, 0.7f);
  // The snippets are the examples and then the equation; snippet_words is filled later in
  // build_reader_index, one list per snippet in this order.
  entry.snippets = relation.examples;
  entry.snippets.push_back(relation.equation);
  entry.key_lower = lower_case(entry.key);
  entry.name_lower = lower_case(entry.name);
  return entry;
}

IndexEntry procedure_entry(const Capability& procedure) {
  IndexEntry entry;
  entry.key = procedure.key;
  entry.name = procedure.name;
  // An empty topic gives the entry the topic "other", while the topic field at 2.0 stays without
  // words.
  entry.topic = procedure.topic.empty() ? std::string("other") : spaced(procedure.topic);
  entry.kind = CapabilityKind::Procedure;
  entry.method = procedure.method;
  std::vector<std::string> meanings;
  for (const InputSpec& input : procedure.inputs) meanings.push_back(input.meaning);
  for (const OutputSpec& output : procedure.outputs) meanings.push_back(output.meaning);
  std::vector<std::string> examples = procedure.templates;
  examples.insert(examples.end(), procedure.questions.begin(), procedure.questions.end());
  add_word_field(entry.fields, {procedure.name}, 4.0f);
  add_word_field(entry.fields, {spaced(procedure.key)}, 3.5f);
  add_word_field(entry.fields, procedure.keywords, 3.0f);
  add_word_field(entry.fields, {spaced(procedure.topic)}, 2.0f);
  add_word_field(entry.fields, meanings, 1.5f);
  add_word_field(entry.fields, examples, 1.0f);
  add_word_field(entry.fields, {procedure.method}, 0.7f);
  entry.snippets = std::move(examples);
  entry.snippets.push_back(procedure.method);
  entry.key_lower = lower_case(entry.key);
  entry.name_lower = lower_case(entry.name);
  return entry;
}

// Tokenizes once, then derives both the ordered content words (repeats kept) and their set from
// the same tokens.
ReadText read_text(std::string_view text) {
  ReadText read;
  read.tokens = tokenize_question(text);
  read.content = content_words(read.tokens);
  read.words.insert(read.content.begin(), read.content.end());
  return read;
}

// For the symbol "Heat_Flux", symbol_lower is "heat_flux", the parts are "heat" and "flux", and
// symbol_word is "heat_flux", because normalize_word leaves it unchanged.
SlotWords read_slot(std::string_view meaning, std::string_view symbol) {
  SlotWords slot;
  slot.meaning = read_text(meaning);
  slot.meaning_lower = lower_case(meaning);
  slot.symbol_lower = lower_case(symbol);
  for (const std::string_view part : split_pieces(slot.symbol_lower, "_")) {
    slot.symbol_parts.push_back(normalize_word(part));
  }
  slot.symbol_word = normalize_word(slot.symbol_lower);
  slot.words = slot.meaning.words;
  // The slot's word set joins the meaning's words and the symbol parts; symbol_word is kept apart
  // and is not in it.
  slot.words.insert(slot.symbol_parts.begin(), slot.symbol_parts.end());
  return slot;
}

// The vocabulary positions of the content words of `text` that the
// vocabulary holds, ascending, each once.
std::vector<std::uint32_t> vocabulary_words(const ReaderIndex& index, std::string_view text) {
  std::vector<std::uint32_t> positions;
  for (const std::string& word : content_words(text)) {
    const auto found = index.word_positions.find(word);
    if (found != index.word_positions.end()) positions.push_back(found->second);
  }
  // Sorting and then removing adjacent repeats gives the ascending, each-once order that
  // IndexEntry::snippet_words promises.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

// ---- the fingerprint ----

void feed_text(std::string& bytes, std::string_view text) {
  // Valid UTF-8 never contains the byte 0xFF, so the terminator keeps the boundaries apart: "ab"
  // then "c" feeds different bytes from "a" then "bc".
  bytes += text;
  bytes += '\xFF';
}

void feed_count(std::string& bytes, std::uint64_t n) {
  // Eight little-endian bytes; the count 3 feeds 03 followed by seven zero bytes.
  for (int k = 0; k < 8; ++k) bytes += static_cast<char>((n >> (8 * k)) & 0xFF);
}

// The four 64-bit words of SipHash state, mixed in place by rounds and absorb.
struct SipState {
  std::uint64_t v0, v1, v2, v3;

  // One SipRound per iteration: add, rotate and xor on both halves, then the cross mixing,
  // repeated `count` times.
  void rounds(int count) {
    for (int r = 0; r < count; ++r) {
      v0 += v1;
      v1 = std::rotl(v1, 13);
      v1 ^= v0;
      v0 = std::rotl(v0, 32);
      v2 += v3;
      v3 = std::rotl(v3, 16);
      v3 ^= v2;
      v0 += v3;
      v3 = std::rotl(v3, 21);
      v3 ^= v0;
      v2 += v1;
      v1 = std::rotl(v1, 17);
      v1 ^= v2;
      v2 = std::rotl(v2, 32);
    }
  }

  // The message word is xored into v3 before the compression rounds and into v0 after them.
  void absorb(std::uint64_t m, int c_rounds) {
    v3 ^= m;
    rounds(c_rounds);
    v0 ^= m;
  }
};

}  // namespace

// Walks at most kNearMissChars code points; "abc" sets bits 33, 34 and 35 (97, 98 and 99 mod 64),
// and a repeated letter sets no new bit.
std::uint64_t letter_mask(std::string_view word) {
  std::uint64_t mask = 0;
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < word.size() && count < kNearMissChars; ++count) {
    mask |= std::uint64_t{1} << (utf8_next(word, pos) % 64);
  }
  return mask;
}

// The source pointer ties these words to this exact record; procedure_words compares it by
// address.
ProcedureWords read_procedure_words(const Capability& procedure) {
  ProcedureWords words;
  words.source = &procedure;
  words.name = read_text(procedure.name);
  words.topic = read_text(procedure.topic);
  for (const std::string& keyword : procedure.keywords) words.keywords.push_back(read_text(keyword));
  for (const InputSpec& input : procedure.inputs) words.inputs.push_back(read_slot(input.meaning, input.symbol));
  for (const OutputSpec& output : procedure.outputs) words.outputs.push_back(read_slot(output.meaning, output.symbol));
  return words;
}

// The key lookup finds the first procedure with that key. The index's words are used only when
// that entry was read from this very object, so a copy or another model's record with the same key
// is read afresh into `spare`. The returned reference lives as long as the index or as `spare`.
const ProcedureWords& procedure_words(const ReaderIndex& index, const Capability& procedure, ProcedureWords& spare) {
  const auto found = index.procedure_positions.find(procedure.key);
  if (found != index.procedure_positions.end()) {
    const ProcedureWords& words = index.procedure_words[found->second];
    if (words.source == &procedure) return words;
  }
  spare = read_procedure_words(procedure);
  return spare;
}

// The map's transparent hash and equality let a string_view look up without building a
// std::string.
float ReaderIndex::idf_of(std::string_view word) const {
  const auto found = idf.find(word);
  return found == idf.end() ? 0.0f : found->second;
}

// Words go into a set, so a word repeated in several texts counts once per field. An empty text
// list still appends a field, with no words.
void add_word_field(std::vector<WordField>& fields, const std::vector<std::string>& texts, float weight) {
  WordField field;
  field.weight = weight;
  for (const std::string& text : texts) {
    for (std::string& word : content_words(text)) field.words.insert(std::move(word));
  }
  fields.push_back(std::move(field));
}

// Sorting makes the signature independent of input order: inputs (length, number) and (number,
// length) give the same signature.
InputSignature collect_input_slots(const std::vector<InputSpec>& inputs, bool required_only) {
  InputSignature slots;
  for (const InputSpec& input : inputs) {
    if (required_only && !input.required) continue;
    const std::string_view type = is_number_type(input.type) ? "number" : input_type_text(input);
    slots.push_back(InputSlot{std::string(type), input.kind});
  }
  std::sort(slots.begin(), slots.end());
  return slots;
}

void sort_texts(std::vector<std::string>& texts) { std::stable_sort(texts.begin(), texts.end()); }

// Only adjacent repeats go, so the list must already be sorted, as the callers here sort it with
// sort_texts first.
void dedup_texts(std::vector<std::string>& texts) {
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

ReaderIndex build_reader_index(const EngineModel& model) {
  ReaderIndex index;
  // 1. Entries: every relation, then every procedure.
  for (const Relation& relation : model.relations) index.entries.push_back(relation_entry(relation));
  for (const Capability& procedure : model.procedures) index.entries.push_back(procedure_entry(procedure));

  // 2. Document frequencies: in how many entries a word occurs at all.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> df;
  // `seen` makes a word count once per entry even when several fields of the entry hold it.
  for (const IndexEntry& entry : index.entries) {
    WordSet seen;
    for (const WordField& field : entry.fields) {
      for (const std::string& word : field.words) {
        if (seen.insert(word).second) ++df[word];
      }
    }
  }

  // 3. idf in 32-bit floats: N and df as floats, the quotient plus 1, its
  // natural logarithm; so every idf is at least ln 2.
  const float n = static_cast<float>(index.entries.empty() ? 1 : index.entries.size());
  for (const auto& [word, count] : df) {
    index.idf.emplace(word, std::log(n / static_cast<float>(count) + 1.0f));
  }

  // 4. Vocabulary, and which entries hold each word with their best field.
  index.vocabulary.reserve(df.size());
  // The vocabulary is exactly the set of df keys, that is every word of every field.
  for (const auto& [word, count] : df) index.vocabulary.push_back(word);
  sort_texts(index.vocabulary);
  index.postings.resize(index.vocabulary.size());
  for (std::size_t k = 0; k < index.vocabulary.size(); ++k) {
    index.word_positions.emplace(index.vocabulary[k], static_cast<std::uint32_t>(k));
  }
  for (std::size_t e = 0; e < index.entries.size(); ++e) {
    std::unordered_map<std::uint32_t, float> best;
    for (const WordField& field : index.entries[e].fields) {
      for (const std::string& word : field.words) {
        // The lookup always succeeds, since every field word is a df key and so has a position.
        // `best` starts at 0 and keeps the highest field weight.
        float& weight = best[index.word_positions.find(word)->second];
        weight = std::max(weight, field.weight);
      }
    }
    // Because `e` rises in the outer loop, each posting list receives entries in ascending order;
    // the sort below keeps lists ordered by entry.
    for (const auto& [position, weight] : best) {
      index.postings[position].push_back(WordPosting{static_cast<std::uint32_t>(e), weight});
    }
  }
  for (std::vector<WordPosting>& list : index.postings) {
    std::sort(list.begin(), list.end(), [](const WordPosting& a, const WordPosting& b) { return a.entry < b.entry; });
  }
  index.vocabulary_chars.reserve(index.vocabulary.size());
  index.vocabulary_letters.reserve(index.vocabulary.size());
  for (const std::string& word : index.vocabulary) {
    // utf8_length counts code points, not bytes, matching the character walk of letter_mask.
    index.vocabulary_chars.push_back(static_cast<std::uint32_t>(utf8_length(word)));
    index.vocabulary_letters.push_back(letter_mask(word));
  }
  for (IndexEntry& entry : index.entries) {
    // This has to run after word_positions is filled, because vocabulary_words looks words up
    // there.
    for (const std::string& text : entry.snippets) entry.snippet_words.push_back(vocabulary_words(index, text));
  }

  // 5. Input symbols, lower-cased.
  for (const Relation& relation : model.relations) {
    // Symbols are a set, so a symbol shared by several capabilities is stored once.
    for (const RelationSymbol& symbol : relation.symbols) index.input_symbols.insert(lower_case(symbol.name));
  }
  for (const Capability& procedure : model.procedures) {
    for (const InputSpec& input : procedure.inputs) index.input_symbols.insert(lower_case(input.symbol));
  }

  // 6. Name words and their idf totals, summed in byte order of the words.
  for (const IndexEntry& entry : index.entries) {
    NameWords name;
    // Sorting fixes the order of the float sum, so the same name always gets the same idf_total
    // whatever order its words appear in.
    name.words = content_words(entry.name);
    sort_texts(name.words);
    dedup_texts(name.words);
    for (const std::string& word : name.words) name.idf_total += index.idf_of(word);
    index.name_words.push_back(std::move(name));
  }

  // The procedures' texts as the question reader reads them.
  index.procedure_words.reserve(model.procedures.size());
  for (const Capability& procedure : model.procedures) {
    // emplace keeps the first position for a repeated key; a later procedure with the same key is
    // still read but is never found by key.
    index.procedure_positions.emplace(procedure.key, static_cast<std::uint32_t>(index.procedure_words.size()));
    index.procedure_words.push_back(read_procedure_words(procedure));
  }

  // 7. Signatures: the required one, then the full one with its marker slot.
  for (const Capability& procedure : model.procedures) {
    // A procedure is listed under its required signature (empty when no input is required) and
    // under its full signature ending in the marker slot, so the two never share a key.
    index.signatures[collect_input_slots(procedure.inputs, true)].push_back(procedure.key);
    InputSignature full = collect_input_slots(procedure.inputs, false);
    full.push_back(InputSlot{"*", "all"});
    index.signatures[std::move(full)].push_back(procedure.key);
  }
  return index;
}

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  // `whole` is the largest multiple of 8 not above the size; for 11 bytes it is 8.
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t m = 0;
    // Each 8-byte block is read little-endian, the first byte in the lowest bits.
    for (int k = 0; k < 8; ++k) m |= std::uint64_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
    s.absorb(m, c_rounds);
  }
  // The last block: the remaining bytes and the length's low byte on top.
  std::uint64_t last = std::uint64_t{bytes.size() & 0xFF} << 56;
  for (std::size_t k = 0; whole + k < bytes.size(); ++k) {
    last |= std::uint64_t{static_cast<unsigned char>(bytes[whole + k])} << (8 * k);
  }
  s.absorb(last, c_rounds);
  // The finalisation marker is xored into v2 before the `d_rounds` rounds, and the result folds
  // all four words together.
  s.v2 ^= 0xFF;
  s.rounds(d_rounds);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t model_fingerprint(const EngineModel& model) {
  std::string bytes;
  feed_text(bytes, model.model);
  feed_text(bytes, model.version);
  feed_count(bytes, model.forms.size());
  for (const Relation& relation : model.relations) feed_text(bytes, relation.key);
  for (const Capability& procedure : model.procedures) {
    feed_text(bytes, procedure.key);
    feed_text(bytes, procedure.name);
    feed_count(bytes, procedure.templates.size());
    feed_count(bytes, procedure.inputs.size());
  }
  return siphash(1, 3, 0, 0, bytes);
}

std::shared_ptr<const ReaderIndex> reader_index(const EngineModel& model) {
  // Computes the fingerprint on every call; the overload below lets a caller that already has it
  // skip that work.
  return reader_index(model, model_fingerprint(model));
}

std::shared_ptr<const ReaderIndex> reader_index(const EngineModel& model, std::uint64_t fingerprint) {
  static ModelCache<ReaderIndex> cache;  // created once, by whichever thread comes first
  return cache.get(model, fingerprint, build_reader_index);
}

}  // namespace merido
