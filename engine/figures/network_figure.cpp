// The network figure: the graph of an edge list of the inputs or the outputs,
// with the nodes on an ellipse or at coordinates a matrix input gives.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"
#include "engine/figures/kind_inputs.hpp"

namespace merido {

namespace {

// More than kMaxEdges edges or kMaxNodes distinct nodes gives no figure at all; past
// kMaxWeightedEdges the lines are still drawn but their weights are left off.
constexpr std::size_t kMaxEdges = 60;
constexpr std::size_t kMaxNodes = 32;
constexpr std::size_t kMaxWeightedEdges = 30;

// A JSON string as its text, a whole JSON number as its decimal text.
std::optional<std::string> entry_text(const JsonValue& v) {
  // A fractional number or any other JSON kind gives nothing, so such an entry can never name a
  // node or be filled.
  if (v.is_string()) return v.as_string();
  if (const auto i = v.number_as_i64()) return py_int_text(*i);
  return std::nullopt;
}

// A non-string endpoint is written as its JSON text, so output edges use the same node names as
// any other endpoint text.
std::string endpoint_text(const JsonValue& v) { return v.is_string() ? v.as_string() : json_write(v); }

// A node name written as an unsigned whole number: digits with an optional
// leading "+", within 64 bits.
std::optional<std::uint64_t> node_index(std::string_view name) {
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rejects a digit that would push n past UINT64_MAX: with n = 1844674407370955161, digit 6
    // gives (MAX - 6) / 10 = 1844674407370955160 < n and is refused, while digit 5 is accepted and
    // gives exactly UINT64_MAX.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// source is the input or output the edges came from; it fills the title and caption, and that
// input is skipped when looking for ringed nodes. from_input picks the title wording.
struct EdgeList {
  std::vector<Edge> edges;
  std::string source;
  bool from_input = false;
};

// The first edges input that reads; else the edges of the outputs named
// "...edge...". Nothing when an output's element is not an edge.
std::optional<EdgeList> find_edges(const PlanContext& context) {
  // An edges input wins only if it reads to a non-empty list. Otherwise every output whose name
  // contains "edge" appends up to kMaxEdges pairs, so the total may exceed kMaxEdges and source
  // ends as the last such output. Output edges carry no weight. A single bad element among the
  // first kMaxEdges of any such output drops the whole figure.
  EdgeList list;
  for (const RequestInput& in : context.inputs) {
    const InputInfo* info = declared_input(context, in.name);
    if (!info || info->type != InputType::Edges) continue;
    auto bound = read_declared(context, in);
    if (!bound || bound->kind() != BoundValue::Edges) continue;
    list.edges = std::get<std::vector<Edge>>(std::move(bound->value));
    list.source = in.name;
    list.from_input = true;
    break;
  }
  if (list.edges.empty()) {
    list.from_input = false;
    for (const OutputEntry& e : context.outputs) {
      if (e.name.find("edge") == std::string::npos || !e.value.is_array()) continue;
      const auto& items = e.value.as_array();
      for (std::size_t k = 0; k < items.size() && k < kMaxEdges; ++k) {
        if (!items[k].is_array() || items[k].as_array().size() < 2) return std::nullopt;
        const auto& pair = items[k].as_array();
        list.edges.push_back(Edge{endpoint_text(pair[0]), endpoint_text(pair[1]), std::nullopt});
      }
      list.source = e.name;
    }
  }
  return list;
}

// Node positions at the rows of the last matrix input that places every node.
std::optional<std::vector<std::pair<double, double>>> matrix_coordinates(const PlanContext& context,
                                                                         const std::vector<std::string>& nodes) {
  // Width is judged on the first row only. Every qualifying matrix input overwrites the earlier
  // choice, so the last one that places all nodes wins.
  std::optional<std::vector<std::pair<double, double>>> chosen;
  for (const RequestInput& in : context.inputs) {
    const InputInfo* info = declared_input(context, in.name);
    if (!info || info->type != InputType::Matrix) continue;
    const auto bound = read_declared(context, in);
    if (!bound || bound->kind() != BoundValue::Matrix) continue;
    const auto& rows = std::get<std::vector<std::vector<double>>>(bound->value);
    if (rows.empty() || rows[0].size() != 2) continue;
    std::vector<std::pair<double, double>> points;
    for (const std::string& node : nodes) {
      const auto index = node_index(node);
      // Stopping early leaves points shorter than nodes, which rejects this matrix below: nodes
      // "0", "1", "5" against 4 rows stop at "5", leaving 2 of 3 points.
      if (!index || *index >= rows.size()) break;
      points.emplace_back(rows[*index][0], rows[*index][1]);
    }
    if (points.size() == nodes.size()) chosen = std::move(points);
  }
  return chosen;
}

bool names_a_node(const std::vector<std::string>& nodes, std::string_view text) {
  return std::find(nodes.begin(), nodes.end(), text) != nodes.end();
}

void add_once(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// Matching is by substring, so "nearest_node" matches, and so does any name merely containing
// "most".
bool names_a_chosen_node(std::string_view output_name) {
  for (std::string_view word : {"best", "most", "node", "nearest", "farthest"}) {
    if (output_name.find(word) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

// Splits on comma, semicolon or space and trims each piece. The loop runs to i == size to flush
// the last piece, and empty pieces between separators are dropped: "a, b;;c" gives "a", "b", "c".
std::vector<std::string> split_node_names(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',' && text[i] != ';' && text[i] != ' ') continue;
    const std::string_view piece = trim_white_space(text.substr(start, i - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = i + 1;
  }
  return pieces;
}

std::optional<FigureDraft> network_figure(const PlanContext& context) {
  // 1. The edges and their nodes.
  const auto found = find_edges(context);
  // The size test is needed because output edges from several outputs can add up past kMaxEdges.
  if (!found || found->edges.empty() || found->edges.size() > kMaxEdges) return std::nullopt;
  const std::vector<Edge>& edges = found->edges;
  // Nodes are kept in order of first appearance, u before v. That order fixes the circle positions
  // and which entry of a per-node value list belongs to which node.
  std::vector<std::string> nodes;
  for (const Edge& e : edges) {
    add_once(nodes, e.u);
    add_once(nodes, e.v);
  }
  if (nodes.size() > kMaxNodes) return std::nullopt;

  // 2. Coordinates.
  const auto coordinates = matrix_coordinates(context, nodes);

  // 3. What the answer names, a number per node, what the inputs name.
  std::vector<std::string> filled;
  std::vector<std::string> values;
  std::string values_from;
  // A numeric array with one entry per node becomes the per-node values, but only the first such
  // array, and only if its entries do not all name nodes. For nodes "1", "2", "3", the output [1,
  // 2, 3] names nodes, and it is not shorter than the node list, so it is neither values nor
  // filled. A shorter array of node names fills those nodes. A scalar fills its node only under a
  // choosing output name.
  for (const OutputEntry& e : context.outputs) {
    if (e.value.is_array()) {
      const auto& items = e.value.as_array();
      if (items.empty() || items.size() > 64) continue;
      std::vector<std::optional<std::string>> texts;
      for (const JsonValue& v : items) texts.push_back(entry_text(v));
      const bool all_name_nodes = std::all_of(texts.begin(), texts.end(), [&](const auto& t) { return t && names_a_node(nodes, *t); });
      const auto numbers = json_numbers(items);
      if (items.size() == nodes.size() && numbers && values.empty() && !all_name_nodes) {
        // Values are shown with 3 significant digits.
        for (double v : *numbers) values.push_back(format_significant(v, 3));
        values_from = e.name;
      } else if (all_name_nodes && items.size() < nodes.size()) {
        for (const auto& t : texts) add_once(filled, *t);
      }
    } else if (const auto text = entry_text(e.value)) {
      if (names_a_node(nodes, *text) && names_a_chosen_node(e.name)) filled.push_back(*text);
    }
  }
  std::vector<std::string> ringed;
  // Other inputs of text, integer, vector or number type ring the nodes they name. A number input
  // is taken whole after trimming, not split. A value with no text gives an empty string, hence no
  // pieces.
  for (const RequestInput& in : context.inputs) {
    if (in.name == found->source) continue;
    const InputInfo* info = declared_input(context, in.name);
    if (!info) continue;
    const std::string text = input_value_text(in.value).value_or("");
    std::vector<std::string> pieces;
    if (info->type == InputType::Text || info->type == InputType::Integer || info->type == InputType::Vector) {
      pieces = split_node_names(text);
    } else if (info->type == InputType::Number) {
      const std::string_view piece = trim_white_space(text);
      if (!piece.empty()) pieces.emplace_back(piece);
    } else {
      continue;
    }
    // An input naming as many pieces as there are nodes, or more, rings nothing, so a list of
    // every node is ignored.
    if (pieces.empty() || pieces.size() >= nodes.size()) continue;
    if (!std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return names_a_node(nodes, p); })) continue;
    for (const std::string& p : pieces) add_once(ringed, p);
  }

  // 4. Positions.
  std::vector<std::pair<double, double>> at;
  if (coordinates) {
    // Maps the coordinates into the plot box: x runs from 96 to 504, and y from 278 down to 44,
    // since SVG y grows downward and larger cy must be drawn higher.
    const auto [x, y] = equal_scale_axes(*coordinates);
    for (const auto& [cx, cy] : *coordinates) {
      at.emplace_back(96.0 + 408.0 * (cx - x.min) / (x.max - x.min), 278.0 - 234.0 * (cy - y.min) / (y.max - y.min));
    }
  } else {
    const double n = static_cast<double>(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      // Node k sits at angle 2πk/n − π/2 on an ellipse centred at (300, 165) with radii 136.25 and
      // 109. Node 0 is at the top (y = 56); with n = 4, node 1 is at (436.25, 165) on the right.
      const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / n - std::numbers::pi / 2.0;
      at.emplace_back(300.0 + 136.25 * std::cos(a), 165.0 + 109.0 * std::sin(a));
    }
  }
  // Every edge endpoint was added to nodes above, so the search always finds the name.
  const auto position_of = [&](const std::string& name) {
    return at[static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), name) - nodes.begin())];
  };

  // 5. The body.
  std::string body;
  marker_text(body, context.answer_text);
  // Edges are emitted before the circles, so in SVG painting order the circles cover the line
  // ends. A weight is written just up and right of the edge's midpoint.
  const bool weights_shown = edges.size() <= kMaxWeightedEdges;
  bool any_weight = false;
  for (const Edge& e : edges) {
    const auto [x1, y1] = position_of(e.u);
    const auto [x2, y2] = position_of(e.v);
    svg_empty(body, "line",
              {{"class", "mdp-k"}, {"x1", svg_num1(x1)}, {"y1", svg_num1(y1)}, {"x2", svg_num1(x2)}, {"y2", svg_num1(y2)}});
    if (weights_shown && e.weight) {
      any_weight = true;
      svg_text(body, "text",
               {{"class", "mdp-vt"}, {"x", svg_num1((x1 + x2) / 2.0 + 4.0)}, {"y", svg_num1((y1 + y2) / 2.0 - 4.0)},
                {"text-anchor", "middle"}},
               format_significant(*e.weight, 4));
    }
  }
  // Nodes get radius 13 up to 16 nodes, else 9. A ring is 5 wider, the name sits 4.5 below the
  // centre cut to 4 characters, and a value sits r + 15 below.
  const double r = nodes.size() <= 16 ? 13.0 : 9.0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const std::string px = svg_num1(at[k].first);
    const std::string py = svg_num1(at[k].second);
    if (names_a_node(ringed, nodes[k])) {
      svg_empty(body, "circle", {{"class", "mdp-k"}, {"cx", px}, {"cy", py}, {"r", svg_num1(r + 5.0)}});
    }
    svg_empty(body, "circle",
              {{"class", names_a_node(filled, nodes[k]) ? "mdp-d" : "mdp-d4"}, {"cx", px}, {"cy", py}, {"r", svg_plain(r)}});
    svg_text(body, "text", {{"class", "mdp-bt"}, {"x", px}, {"y", svg_num1(at[k].second + 4.5)}, {"text-anchor", "middle"}},
             shorten_label(nodes[k], 4));
    // values has exactly one entry per node, so values[k] is the k-th entry of that output, paired
    // with the k-th node by first appearance.
    if (!values.empty()) {
      svg_text(body, "text",
               {{"class", "mdp-vt"}, {"x", px}, {"y", svg_num1(at[k].second + r + 15.0)}, {"text-anchor", "middle"}},
               values[k]);
    }
  }

  // 6. Title and caption.
  std::string title = found->from_input
                          ? fill_format("The network of {} ({} nodes, {} edges)",
                                        {found->source, std::to_string(nodes.size()), std::to_string(edges.size())})
                          : fill_format("The computed {} as a graph", {found->source});
  // The caption grows in a fixed order: edges, then filled, ringed and values, each part only when
  // non-empty.
  std::string caption = fill_format("The {} edges as given{}, drawn {}.",
                                    {std::to_string(edges.size()), any_weight ? " (weights written on them)" : "",
                                     coordinates ? "at the given coordinates" : "with the nodes on a circle"});
  if (!filled.empty()) caption += fill_format(" Filled: nodes named by the answer ({}).", {join_texts(filled, ", ")});
  if (!ringed.empty()) caption += fill_format(" Ringed: nodes named in the inputs ({}).", {join_texts(ringed, ", ")});
  if (!values.empty()) caption += fill_format(" Under each node: its {}.", {values_from});
  return FigureDraft{std::move(title), std::move(body), std::move(caption)};
}

}  // namespace merido
