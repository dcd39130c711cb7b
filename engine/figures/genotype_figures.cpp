// The genotype figures: the plotted number for each genotype of each gene of
// one genotype input, and over the genotypes of the first gene of two inputs.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"
#include "engine/figures/kind_inputs.hpp"

namespace merido {

namespace {

// ASCII-only case maps. Any other byte passes through unchanged, so genotype letters are compared
// one byte at a time.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The pairs of a genotype text: 2 to 16 ASCII letters once trimmed, each pair
// one letter in either case.
std::optional<std::vector<std::string>> genotype_pairs(std::string_view text) {
  // Once trimmed, the text must have an even length from 2 to 16. That allows at most eight genes.
  // For example, "AaBb" gives the pairs "Aa" and "Bb".
  const std::string_view t = trim_white_space(text);
  if (t.size() < 2 || t.size() > 16 || t.size() % 2 != 0) return std::nullopt;
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i < t.size(); i += 2) {
    // Both bytes of a pair must be the same letter, ignoring case. "aA" and "BB" pass, but "Ab"
    // rejects the whole text.
    if (!is_ascii_letter(t[i]) || !is_ascii_letter(t[i + 1]) || lower(t[i]) != lower(t[i + 1])) return std::nullopt;
    pairs.emplace_back(t.substr(i, 2));
  }
  return pairs;
}

// The lowercased first letter of each pair, in order. For example, "AaBb" gives "ab".
// genotype_figures uses it to require that every genotype input names the same genes in the same
// order.
std::string gene_letters(const GenotypeInput& g) {
  std::string letters;
  for (const std::string& pair : g.pairs) letters += lower(pair[0]);
  return letters;
}

// One extra solve through the budget. It gives none when the sample has no answer or the plotted
// output holds no number in it.
std::optional<double> sampled_number(SampleBudget& budget, const std::vector<RequestInput>& inputs,
                                     const OutputRef& plotted) {
  const auto answer = solve_sample(budget, inputs);
  if (!answer) return std::nullopt;
  return output_number(answer_outputs(budget, *answer), plotted);
}

std::optional<FigureDraft> genotype_bars(const PlanContext& context, SampleBudget& budget, const GenotypeInput& g,
                                         const OutputRef& plotted, const std::optional<double>& user,
                                         const std::string& label) {
  // Each gene costs two samples: its user's genotype takes the user's value.
  if (samples_left(budget) < 2 * g.pairs.size()) return std::nullopt;
  // These three lists are built in step. labels and values get one entry per bar, and highlighted
  // holds indices into values for the bars showing the user's own genotypes.
  std::vector<std::string> labels;
  std::vector<std::optional<double>> values;
  std::vector<std::size_t> highlighted;
  for (std::size_t gene = 0; gene < g.pairs.size(); ++gene) {
    // Each gene has three genotypes. Exactly one of them equals the pair as the user wrote it,
    // because gene_genotypes keeps a mixed pair such as "aA" as written. So each gene needs two
    // samples, which matches the budget check above.
    for (const std::string& genotype : gene_genotypes(g.pairs[gene])) {
      labels.push_back(genotype);
      if (genotype == g.pairs[gene]) {
        highlighted.push_back(values.size());
        values.push_back(user);
      } else {
        values.push_back(sampled_number(
            budget, inputs_with_value(context.inputs, g.name, genotype_text_with(g.pairs, gene, genotype)), plotted));
      }
    }
  }
  // At least two bars need a value. Otherwise there is nothing to compare and no figure is made.
  if (std::count_if(values.begin(), values.end(), [](const auto& v) { return v.has_value(); }) < 2) {
    return std::nullopt;
  }
  // A single unnamed series. The highlighted indices mark one bar per gene: the user's genotype,
  // whose value comes from the first answer.
  std::string body = bar_chart_body(labels, {BarSeries{"", values}}, highlighted, "Genotype of one gene of " + g.name,
                                    label, context.answer_text);
  const std::string stripped = strip_parenthetical(label);
  std::string title = fill_format("{} for each genotype of each gene of {}",
                                  {shorten_label(capitalize_first(stripped), 50), g.name});
  std::string caption = fill_format(
      "Each bar: {} with one gene of {} changed to the genotype under it, every other gene and input as you entered "
      "them. Highlighted: your {} = {}, which gives {} = {}.",
      {lowercase_first(stripped), g.name, g.name, g.text, element_label(plotted),
       user ? format_significant(*user, 4) : ""});
  return FigureDraft{std::move(title), std::move(body), std::move(caption)};
}

std::optional<FigureDraft> genotype_grid(const PlanContext& context, SampleBudget& budget, const GenotypeInput& first,
                                         const GenotypeInput& second, const OutputRef& plotted,
                                         const std::optional<double>& user, const std::string& label) {
  // The 3 x 3 grid has nine cells. One of them is the user's own, so eight samples are needed.
  if (samples_left(budget) < 8) return std::nullopt;
  const std::array<std::string, 3> rows = gene_genotypes(first.pairs[0]);
  const std::array<std::string, 3> cols = gene_genotypes(second.pairs[0]);
  // NaN marks cells with no value. Cells are filled only when the user's value or a sample gives a
  // number.
  std::vector<std::vector<double>> cells(3, std::vector<double>(3, std::numeric_limits<double>::quiet_NaN()));
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      std::optional<double> v;
      if (rows[i] == first.pairs[0] && cols[j] == second.pairs[0]) {
        v = user;
      } else {
        // Both inputs change together. The first gene of each takes the row and column genotype,
        // and every later gene keeps the user's text.
        auto inputs = inputs_with_value(context.inputs, first.name, genotype_text_with(first.pairs, 0, rows[i]));
        inputs = inputs_with_value(inputs, second.name, genotype_text_with(second.pairs, 0, cols[j]));
        v = sampled_number(budget, inputs, plotted);
      }
      if (v) cells[i][j] = *v;
    }
  }
  std::size_t finite = 0;
  for (const auto& row : cells) finite += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](double v) { return std::isfinite(v); }));
  // The grid needs four or more finite cells. NaN and infinite values do not count.
  if (finite < 4) return std::nullopt;

  std::vector<std::string> row_labels;
  std::vector<std::string> column_labels;
  for (std::size_t k = 0; k < 3; ++k) {
    // Labels are the input name and the genotype, such as "g1 Aa".
    row_labels.push_back(first.name + " " + rows[k]);
    column_labels.push_back(second.name + " " + cols[k]);
  }
  std::string body = matrix_cells_body(cells, row_labels, column_labels, context.answer_text);
  const std::string stripped = strip_parenthetical(label);
  std::string title = fill_format("{} for every genotype of the first gene of {} and {}",
                                  {shorten_label(capitalize_first(stripped), 40), first.name, second.name});
  std::string caption = fill_format(
      "Each cell: {} with the first gene of {} (row) and of {} (column) as labelled, every other gene and input as "
      "you entered them (your {} = {}, {} = {}; {} = {}).",
      {lowercase_first(stripped), first.name, second.name, first.name, first.text, second.name, second.text,
       element_label(plotted), user ? format_significant(*user, 4) : ""});
  return FigureDraft{std::move(title), std::move(body), std::move(caption)};
}

}  // namespace

// Every text input whose text parses as genotype pairs, in input order. The trimmed text is kept
// for captions.
std::vector<GenotypeInput> genotype_inputs(const PlanContext& context) {
  std::vector<GenotypeInput> out;
  for (const TextInput& t : text_inputs(context)) {
    if (auto pairs = genotype_pairs(t.text)) out.push_back(GenotypeInput{t.name, std::string(trim_white_space(t.text)), std::move(*pairs)});
  }
  return out;
}

// The order is always capitals, mixed, smalls. A mixed pair the user entered keeps its written
// order. A uniform pair gets capital then small. For example, "bb" gives "BB", "Bb", "bb", and
// "aA" gives "AA", "aA", "aa".
std::array<std::string, 3> gene_genotypes(std::string_view pair) {
  const char x = pair[0];
  const char y = pair[1];
  const std::string capitals{upper(x), upper(x)};
  const std::string smalls{lower(x), lower(x)};
  const std::string mixed = x != y ? std::string(pair.substr(0, 2)) : std::string{upper(x), lower(x)};
  return {capitals, mixed, smalls};
}

// Rebuilds the full genotype text with one gene replaced. For example, pairs {"Aa", "Bb"}, gene 1
// and "bb" give "Aabb".
std::string genotype_text_with(const std::vector<std::string>& pairs, std::size_t gene, std::string_view genotype) {
  std::string out;
  for (std::size_t k = 0; k < pairs.size(); ++k) out += k == gene ? std::string(genotype) : pairs[k];
  return out;
}

std::vector<FigureDraft> genotype_figures(const PlanContext& context, SampleBudget& budget) {
  // Only the first target ref is plotted.
  if (context.target_refs.empty()) return {};
  const OutputRef& plotted = context.target_refs.front();
  const std::vector<GenotypeInput> genotypes = genotype_inputs(context);
  // At least two genotype inputs are needed, all over the same genes. "AaBb" and "aabb" qualify
  // together. "AaBb" and "Aa" do not, and then no genotype figure is made.
  if (genotypes.size() < 2) return {};
  const std::string letters = gene_letters(genotypes.front());
  for (const GenotypeInput& g : genotypes) {
    if (gene_letters(g) != letters) return {};
  }
  const std::optional<double> user = output_number(context.outputs, plotted);
  const std::string label = output_label(context.outputs, plotted);

  std::vector<FigureDraft> drafts;
  // The bars use the last genotype input and the grid uses the first two. The bars run first, so
  // they draw on the shared budget first and the grid may then find fewer than eight samples left.
  if (auto bars = genotype_bars(context, budget, genotypes.back(), plotted, user, label)) drafts.push_back(std::move(*bars));
  if (auto grid = genotype_grid(context, budget, genotypes[0], genotypes[1], plotted, user, label)) {
    drafts.push_back(std::move(*grid));
  }
  return drafts;
}

}  // namespace merido
