// The pages in headless frames: the column and grids, the form's lists and
// buttons, the answer card, the header and figures, the banner and the
// reading note. Texts are read from the kit's recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "desktop/app/pages/answer_view.hpp"
#include "desktop/app/pages/capability_header.hpp"
#include "desktop/app/pages/input_form.hpp"
#include "desktop/app/pages/page_view.hpp"
#include "desktop/app/pages/reading_cards.hpp"
#include "desktop/compute/figure_request.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/app_headless.hpp"
#include "tests/support/wrap_support.hpp"

namespace merido {
namespace {

using app_test::HeadlessApp;

// Builds the headless app's arguments that open the page at the given path, with the other two
// arguments left unset.
HeadlessApp::Args opening(const char* what) { return {std::string(what), std::nullopt, std::nullopt}; }

// The cases fix the column rule: a 1300 wide window gives width 1180 and margin (1300 - 1180) / 2
// = 60, while 1194 and 600 both keep a margin of 7, so 1194 gives 1180 and 600 gives 600 - 14 =
// 586.
TEST(PageLayoutTest, ColumnAndGrids) {
  // Source: the layout rules, worked by hand.
  const std::tuple<float, float, float> columns[] = {{1300, 1180, 60}, {1194, 1180, 7}, {600, 586, 7}};
  // Each tuple is unpacked into the window width, the expected column width and the expected
  // margin.
  for (const auto& [w, width, margin] : columns) {
    const ColumnLayout c = column_layout(w);
    // Streaming the window width into the expectation names the failing case in the test's output.
    EXPECT_EQ(c.width, width) << w;
    EXPECT_EQ(c.margin, margin) << w;
  }
  // The model grid has one column below 720, two from 720 and three from 1080, and it never goes
  // past three however wide the window is.
  EXPECT_EQ(model_columns(700), 1);
  EXPECT_EQ(model_columns(720), 2);
  EXPECT_EQ(model_columns(1080), 3);
  EXPECT_EQ(model_columns(5000), 3);
  EXPECT_EQ(model_columns(100), 1);
  // group_sizes fills whole rows of the given size and leaves any remainder in a shorter last row,
  // so 13 in threes gives four rows of 3 and one of 1.
  EXPECT_EQ(group_sizes(13, 3), (std::vector<std::size_t>{3, 3, 3, 3, 1})) << "13 topics, 5 rows";
  // The form goes to two columns exactly at 660, one above 659, and reaches three columns by 990.
  EXPECT_EQ(form_columns(659), 1);
  EXPECT_EQ(form_columns(660), 2);
  EXPECT_EQ(form_columns(990), 3);
  // Figures sit one to a row at 899 and two to a row at 1000.
  EXPECT_EQ(figure_columns(899), 1);
  EXPECT_EQ(figure_columns(1000), 2);
  // Three figures in two columns make a full row of 2 and a last row of 1.
  EXPECT_EQ(group_sizes(3, figure_columns(1000)), (std::vector<std::size_t>{2, 1}));
  // No items give no rows at all, not a single empty row.
  EXPECT_TRUE(group_sizes(0, 2).empty());
}

// The home page lists the model's summary and its capabilities, while an overview of an unknown
// model draws neither of them.
TEST(PageLayoutTest, TheHomePageListsTheModelAndAnUnknownOverviewIsEmpty) {
  HeadlessApp h;
  h.frame();
  // find returns the first recorded text equal to the string, or null when no text of the last
  // frame matches.
  EXPECT_NE(h.recorder.find("76 capabilities in 13 topics \xC2\xB7 version 1.0.3"), nullptr);
  EXPECT_NE(h.recorder.find("Convex hull of points in the plane"), nullptr);
  // Switches to the overview of a model id that is not served, then draws a fresh frame.
  h.app->page = OverviewPage{"nowhere"};
  h.frame();
  EXPECT_EQ(h.recorder.find("76 capabilities in 13 topics \xC2\xB7 version 1.0.3"), nullptr);
  // Passing a kind restricts the match to labels, so a link with the same words would not count as
  // the topic card.
  EXPECT_EQ(h.recorder.find("Computational geometry", KitTextKind::Label), nullptr) << "no topic card";
  EXPECT_EQ(h.recorder.find("Convex hull of points in the plane"), nullptr) << "and the tree is closed";
}

// Every capability link must fit inside its topic card, and the longest title must wrap rather
// than overflow.
TEST(PageLayoutTest, LongCapabilityTitlesWrapInsideTheirCards) {
  HeadlessApp h;
  h.frame();
  // Every link of a topic card starts at its card's left; the cards of a row
  // are equal columns 8 apart, each with a margin of 16 inside.
  std::vector<float> lefts;
  // Links that start with "Overview" are skipped, so only capability links decide the columns and
  // the widths.
  std::vector<const KitText*> links;
  for (const KitText& t : h.recorder.texts) {
    if (t.kind != KitTextKind::Link || t.text.starts_with("Overview")) continue;
    links.push_back(&t);
    // Only distinct left edges are kept, so the count of lefts is the count of card columns.
    if (std::find(lefts.begin(), lefts.end(), t.min.x) == lefts.end()) lefts.push_back(t.min.x);
  }
  // The spacing between the two lefts is needed, so the default window must show exactly two
  // columns.
  ASSERT_EQ(lefts.size(), 2u) << "two columns at the window's size";
  // The text width inside a card is the column spacing less the 8 gap and the two 16 margins.
  // Lefts at 100 and 400, for example, leave 300 - 8 - 32 = 260. fabs keeps the result the same
  // whichever column was recorded first.
  const float inner = std::fabs(lefts[1] - lefts[0]) - 8.0f - 32.0f;
  // The extra half unit absorbs float rounding in the measured widths.
  for (const KitText* link : links) EXPECT_LE(link->max.x - link->min.x, inner + 0.5f) << link->text;
  const KitText* longest = h.recorder.find("Perimeter of an ellipse (exact, by the complete elliptic integral)");
  ASSERT_NE(longest, nullptr);
  // A height over one and a half body font sizes can only mean the title was laid out on more than
  // one line.
  EXPECT_GT(longest->max.y - longest->min.y, 1.5f * kBodyStyle.size) << "on two lines";
}

// Clicking a capability link both opens its page and starts exactly one computation, so the serial
// goes from 0 to 1.
TEST(PageLayoutTest, AModelPageLinkOpensAndComputes) {
  HeadlessApp h;
  h.frame();
  h.click("Convex hull of points in the plane", KitTextKind::Link);
  ASSERT_NE(capability_page(*h.app), nullptr);
  EXPECT_EQ(capability_page(*h.app)->key, "convex_hull");
  EXPECT_EQ(h.app->serial, 1u);
}

// choice_entries puts the default entry first when its flag is false, and leaves the list as given
// when the flag is true.
TEST(InputFormTest, DropDownEntries) {
  EXPECT_EQ(choice_entries({"cube", "octahedron"}, false),
            (std::vector<std::string>{std::string(kDefaultEntry), "cube", "octahedron"}));
  EXPECT_EQ(choice_entries({"true", "false"}, true), (std::vector<std::string>{"true", "false"}));
  // An empty optional field shows the default entry, an empty required field shows the choose
  // prompt, and a field with a value shows that value.
  FormField field;
  field.required = false;
  EXPECT_EQ(choice_shown(field), kDefaultEntry);
  field.required = true;
  EXPECT_EQ(choice_shown(field), kChooseEntry);
  field.value = "cube";
  EXPECT_EQ(choice_shown(field), "cube");
  // Choosing the default entry stores an empty value; any other entry is stored as written.
  EXPECT_EQ(choice_value(kDefaultEntry), "");
  EXPECT_EQ(choice_value("false"), "false");
  // A default unit of "1" or an empty one gets no unit box; only a real unit such as "m" gets one.
  FormField plain;
  plain.default_unit = "1";
  EXPECT_FALSE(has_unit_box(plain));
  plain.default_unit = "";
  EXPECT_FALSE(has_unit_box(plain));
  plain.default_unit = "m";
  EXPECT_TRUE(has_unit_box(plain));
}

// The button colours are checked in both themes. The app starts dark, so the theme is switched
// only for the light pass.
TEST(InputFormTest, ComputeAndResetButtons) {
  for (bool dark : {true, false}) {
    HeadlessApp h(opening("geometry/platonic_solid"));
    // The theme is switched before the first frame, so the first frame is already drawn in the
    // light palette.
    if (!dark) switch_theme(*h.app, h.ui);
    h.frame();
    // This first match is the card's title, which only shows that the page was drawn; the button
    // is looked up separately.
    const KitText* compute = h.recorder.find("Compute");
    ASSERT_NE(compute, nullptr);
    // The card's title comes first; the button is the second "Compute".
    const KitText* button = nullptr;
    // The loop keeps the last button with this text, so a title or link with the same words can
    // never be taken for the button.
    for (const KitText& t : h.recorder.texts) {
      if (t.kind == KitTextKind::Button && t.text == "Compute") button = &t;
    }
    ASSERT_NE(button, nullptr);
    // The button has white text on the compute fill in both themes.
    EXPECT_EQ(button->colour, IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(button->fill, kComputeFill.u32());
    // Opening the page starts the worked example at once, and the button stays disabled while that
    // computation is running.
    EXPECT_FALSE(button->enabled) << "busy with the worked example";
    const KitText* reset = nullptr;
    for (const KitText& t : h.recorder.texts) {
      if (t.kind == KitTextKind::Button && t.text == "Reset") reset = &t;
    }
    ASSERT_NE(reset, nullptr);
    // Reset stays enabled while a computation runs.
    EXPECT_TRUE(reset->enabled);
    EXPECT_NE(h.recorder.find("Runs on this computer, offline."), nullptr);
  }
}

// Reset puts every field back to the worked example and then computes once.
TEST(InputFormTest, ResetRestoresEveryFieldThenComputes) {
  HeadlessApp h(opening("geometry/dilate_point"));
  CapabilityPage* page = capability_page(*h.app);
  ASSERT_NE(page, nullptr);
  // Fields are addressed by their position on the page: 0 is px, 2 is k and 3 is cx.
  page->form.fields[0].value.clear();    // px emptied
  page->form.fields[2].value = "9";      // k changed
  page->form.fields[3].value = "1";      // cx, empty in the example
  // One frame is drawn first so the buttons are on the page before the click.
  h.frame();
  // The serial is read after the opening computation, so the check below counts only what Reset
  // starts.
  const std::uint64_t before = h.app->serial;
  h.click("Reset", KitTextKind::Button);
  EXPECT_EQ(h.app->serial, before + 1) << "Reset also computes";
  std::vector<std::string> values;
  for (const FormField& field : page->form.fields) values.push_back(field.value);
  // Every field gets its example value back: the emptied px returns to "2", k goes back from 9 to
  // "3", and cx and the last field become empty again, as they are in the example.
  EXPECT_EQ(values, (std::vector<std::string>{"2", "3", "3", "", ""}));
}

// restore_example copies each field's example value and unit into the field and clears the form's
// target.
TEST(InputFormTest, RestoreTakesTheExampleTarget) {
  CapabilityForm form;
  form.fields.resize(1);
  form.fields[0].example_value = "5";
  form.fields[0].example_unit = "m";
  form.fields[0].value = "";
  form.target = "v";
  restore_example(form);
  EXPECT_EQ(form.fields[0].value, "5");
  EXPECT_EQ(form.fields[0].unit, "m");
  // The target "v" is not part of the example, so it is dropped to nullopt rather than kept.
  EXPECT_EQ(form.target, std::nullopt);
}

// An optional field's label ends in "(optional)", after any default note that its own text already
// carries.
TEST(InputFormTest, OptionalFieldsSayTheyAre) {
  HeadlessApp h(opening("geometry/dilate_point"));
  h.frame();
  EXPECT_NE(h.recorder.find("x of the centre (default 0) (optional)"), nullptr);
  EXPECT_NE(h.recorder.find("leave empty for the default"), nullptr);
  // A required field's label is shown as it is, without that suffix.
  EXPECT_NE(h.recorder.find("scale factor (negative: through the centre)"), nullptr);
}

// Builds a solved answer with one row whose shown text "9" is short while full_text keeps every
// digit. Its elapsed 12.34 ms is later shown as "12.3 ms".
AnswerView solved_view() {
  AnswerView view;
  view.outcome = Outcome::Solved;
  view.solved = true;
  ValueRow row;
  row.name = "area";
  row.text = "9";
  row.full_text = "9.000000000001";
  row.unit = "cm";
  view.rows.push_back(row);
  view.elapsed_ms = 12.34;
  return view;
}

// Each outcome code must read as the title paired with it.
TEST(AnswerViewTest, Titles) {
  const std::pair<const char*, const char*> cases[] = {
      {"SOLVED", "Answer"},
      {"UNRECOGNIZED_FORMAT", "Not understood"},
      {"AMBIGUOUS", "More than one reading"},
      {"OUT_OF_SCOPE", "Outside this model"},
      {"INVALID_INPUT", "An input cannot be used"},
      {"NEEDS_INPUT", "Not computed"},
      {"INTERNAL_ERROR", "Not computed"},
      // A text that names no outcome reads as an internal error.
      {"solved", "Not computed"},
      // Codes the engine does not emit today keep their titles.
      {"NO_SOLUTION", "No admissible answer"},
      {"MISSING_INPUT", "A value is missing"},
  };
  // The code is parsed from its text first, so a lower-case "solved" falls through to the
  // internal-error title.
  for (const auto& [outcome, title] : cases) {
    EXPECT_EQ(outcome_title(answer_outcome_from_text(outcome)), title) << outcome;
  }
}

TEST(AnswerViewTest, ElapsedTexts) {
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.50 ms"}, {0.0, "0.00 ms"}, {1.0, "1.0 ms"}, {12.34, "12.3 ms"}, {99.94, "99.9 ms"},
      {100.0, "100 ms"}, {250.4, "250 ms"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(elapsed_text(ms), text) << ms;
}

// The cut counts scalar values, not bytes, so a multi-byte character is never split.
TEST(AnswerViewTest, LongValuesAreCutByScalarValues) {
  std::string greek;
  for (int i = 0; i < 1501; ++i) greek += "\xCE\xB1";  // α, two bytes each
  // 1501 two-byte characters make 3002 bytes. The cut keeps the first 1500 characters, which is
  // 3000 bytes, and appends a space and an end marker.
  const std::string cut = cut_value_text(greek);
  EXPECT_EQ(cut, greek.substr(0, 3000) + " \xE2\x80\xA6");
  // A text of exactly 1500 characters comes back whole, so the cut happens only past 1500.
  const std::string exact(1500, '7');
  EXPECT_EQ(cut_value_text(exact), exact);
}

// copy_text joins the full digits and the unit with one space. Without a unit it gives the digits
// alone, with no trailing space.
TEST(AnswerViewTest, CopyCarriesEveryDigitAndTheUnit) {
  ValueRow row = solved_view().rows[0];
  EXPECT_EQ(copy_text(row), "9.000000000001 cm");
  row.unit.clear();
  EXPECT_EQ(copy_text(row), "9.000000000001");
}

// The same page is drawn with a solved answer, busy and then idle, and then with an unsolved one.
TEST(AnswerViewTest, TheCardOfASolvedAndAnUnsolvedAnswer) {
  HeadlessApp h(opening("geometry/convex_hull"));
  CapabilityPage* page = capability_page(*h.app);
  // A solved answer is put in place directly while the page is marked busy, so no computation has
  // to run.
  page->answer = solved_view();
  page->busy = true;
  h.frame();
  // A solved title is drawn in the dark palette's good colour.
  EXPECT_EQ(h.recorder.find("Answer")->colour, palette(true).good.u32());
  EXPECT_NE(h.recorder.find("Computed in 12.3 ms on this computer."), nullptr);
  EXPECT_EQ(h.recorder.find_prefix("Assumes:"), nullptr) << "no assumptions, no line";
  // While busy the page does not claim that no figure is drawn.
  EXPECT_EQ(h.recorder.find("No figure is drawn for these inputs."), nullptr) << "hidden while busy";
  // The tooltip shows the value as the row does; Copy carries every digit.
  EXPECT_NE(h.recorder.find("9 cm", KitTextKind::Tooltip), nullptr);
  // The full digits are never drawn as a text of their own; they only reach the clipboard.
  EXPECT_EQ(h.recorder.find("9.000000000001"), nullptr);
  // The unit is recorded as a separate text that starts with a space.
  EXPECT_NE(h.recorder.find(" cm"), nullptr);
  h.click("Copy", KitTextKind::Button);
  // The clipboard gets copy_text of the row: full digits, a space and the unit.
  EXPECT_STREQ(ImGui::GetClipboardText(), "9.000000000001 cm");
  page->busy = false;
  // The assumptions are joined with "; " after "Assumes:", and the heading replaces the default
  // one.
  page->answer->assumptions = {"a", "b"};
  page->answer->heading = "Convex hull: H";
  h.frame();
  EXPECT_NE(h.recorder.find("No figure is drawn for these inputs."), nullptr);
  EXPECT_NE(h.recorder.find("Assumes: a; b"), nullptr);
  EXPECT_NE(h.recorder.find("Convex hull: H"), nullptr);
  // A default answer is put in place before its outcome is set, so none of the solved row, time or
  // assumptions carries over.
  page->answer = AnswerView{};
  page->answer->outcome = Outcome::NeedsInput;
  page->answer->message = "points is missing";
  h.frame();
  EXPECT_EQ(h.recorder.find("Not computed")->colour, palette(true).bad.u32());
  EXPECT_NE(h.recorder.find("points is missing"), nullptr);
  // An unsolved answer is titled in the bad colour, shows its message and gets no figure note.
  EXPECT_EQ(h.recorder.find("No figure is drawn for these inputs."), nullptr);
}

// The window at its smallest, 760 x 520.
void smallest_window() { ImGui::GetIO().DisplaySize = ImVec2(760.0f, 520.0f); }

// Three value lengths are tried at 760 x 520: a short one, a long one with blanks and a long one
// without any.
TEST(AnswerViewTest, CopyStaysInsideItsRowAtTheSmallestWindow) {
  // Each value wraps short of its button, which ends inside the row frame
  // (inner margin 12), however long the value and wherever it may break.
  std::string listed = "[";
  while (listed.size() < 190) listed += "[0.1234567890, 9.8765432101], ";
  listed += "[1.5, 2.5]]";
  // Truncating to exactly 200 characters may cut into the closing pair, which the test does not
  // need.
  listed = listed.substr(0, 200);
  const std::pair<std::string, std::string> values[] = {
      {"circumference", "18.8496"},      // short: the button beside it
      {"hull", listed},                  // 200 characters with blanks to break at
      {"digits", std::string(200, '7')}, // 200 characters without one
  };
  HeadlessApp h(opening("geometry/convex_hull"));
  // The window size is set after construction and before the first frame, so every frame of the
  // test is laid out at the smallest size.
  smallest_window();
  CapabilityPage* page = capability_page(*h.app);
  page->answer = solved_view();
  // The example row of solved_view is dropped, so rows and Copy buttons line up one to one with
  // values.
  page->answer->rows.clear();
  for (const auto& [name, text] : values) {
    ValueRow row;
    row.name = name;
    row.text = text;
    row.full_text = text;
    page->answer->rows.push_back(row);
  }
  h.frame();
  std::vector<const KitText*> rows, copies;
  for (const KitText& t : h.recorder.texts) {
    // Each value row is recorded as a card with the id "value_row", and the cards come in row
    // order.
    if (t.kind == KitTextKind::Card && t.text == "value_row") rows.push_back(&t);
    if (t.kind == KitTextKind::Button && t.text == "Copy") copies.push_back(&t);
  }
  // Index i of rows and of copies must belong to the same value.
  ASSERT_EQ(rows.size(), std::size(values));
  ASSERT_EQ(copies.size(), std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const KitText* value = h.recorder.find(values[i].second, KitTextKind::Label);
    ASSERT_NE(value, nullptr) << values[i].first;
    // The row frame's right edge less its inner margin of 12 is the limit the button must stay
    // within.
    const float inner_right = rows[i]->max.x - 12.0f;
    EXPECT_LE(copies[i]->max.x, inner_right + 0.5f) << values[i].first;
    EXPECT_GE(copies[i]->min.y, rows[i]->min.y) << values[i].first;
    EXPECT_LE(copies[i]->max.y, rows[i]->max.y) << values[i].first;
    // The button must be at least as wide as its word, so it is never squeezed to fit.
    EXPECT_GE(copies[i]->max.x - copies[i]->min.x, text_width("Copy", kButtonStyle)) << "the whole word";
    EXPECT_LE(value->max.x, copies[i]->min.x) << values[i].first << ": the value keeps clear of its button";
    // Each value must end at least 60 short of the row's inner right edge, with 0.5 allowed for
    // rounding.
    EXPECT_LE(value->max.x, inner_right - 60.0f + 0.5f) << values[i].first << ": wrapped at w - 60";
  }
}

// Every label and link of the last frame whose lines split a number.
std::vector<std::string> numbers_broken_in(const TextRecorder& recorder) {
  // For each label and link of the last frame, wrap_test::broken_numbers checks the recorded lines
  // for a number split across two of them. Each hit is quoted together with its whole text so the
  // failure can be found.
  std::vector<std::string> out;
  for (const KitText& t : recorder.texts) {
    if (t.kind != KitTextKind::Label && t.kind != KitTextKind::Link) continue;
    for (const std::string& number : wrap_test::broken_numbers(t.text, t.lines)) {
      out.push_back("'" + number + "' in: " + t.text);
    }
  }
  return out;
}

// The window width is stepped by 8 from 760 to 1280, and every frame is checked for a number split
// across lines.
TEST(AnswerViewTest, NoNumberIsBrokenAtAWrap) {
  // The three places that wrap numbers, with the numbers that broke before
  // (a 16-point hull, an explanation, a caption), at every window width from
  // the smallest to 1280: each line break falls between numbers.
  std::string hull = "[[-13029, -1349.6], [-11496.7, -6221.7], [-8295.7, -10226], [-3739.3, -12607], "
                     "[1393.4, -13075.6], [6235.7, -11633.7], [13119.9, -10509.6], [12575.4, -3812.1], "
                     "[13054.4, 1309.8], [11596.7, 6152.7], [8379.3, 10127.8], [3806.5, 12556.6], "
                     "[-1251.6, 12996], [-6201.3, 11524.9], [-10115.2, 8294.1], [-12482.8, 3721.9]]";
  HeadlessApp h(opening("geometry/convex_hull"));
  CapabilityPage* page = capability_page(*h.app);
  page->answer = solved_view();
  page->answer->rows.clear();
  // The rows hold the long hull and a short area written with an exponent.
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"hull", hull}, {"area", "5.27106e+08"}}) {
    ValueRow row;
    row.name = name;
    row.text = text;
    row.full_text = text;
    page->answer->rows.push_back(row);
  }
  // The explanation mixes decimals, an exponent form and a negative value, each of which must stay
  // on one line.
  page->answer->explanation =
      "Given a positive radius of 3, the volume is computed as four thirds pi times the cube of the radius, "
      "resulting in 113.097. The surface area is calculated as four pi times the square of the radius, yielding "
      "113.097. For a radius of 4e8 the area is 2.01061929830e+18 and -0.000175 is no radius.";
  // A figure carries its own title and caption, so the caption is wrapped along with the values.
  ShownFigure figure;
  figure.image.title = "Area of the hull";
  figure.image.caption = "Area of the hull as points[3] runs from 1.087 to 5.25, every other input as you entered "
                         "it (41 solutions). Marked: your points[3] = 4 gives area = 3.062e+06. Your inputs: "
                         "points = 13054.4 1309.8, 11596.7 6152.7, 8379.3 10127.8.";
  page->figures.push_back(std::move(figure));
  int wrapped = 0;
  // Steps of 8 from 760 to 1280 give (1280 - 760) / 8 + 1 = 66 widths.
  for (float width = 760.0f; width <= 1280.0f; width += 8.0f) {
    ImGui::GetIO().DisplaySize = ImVec2(width, 800.0f);
    h.frame();
    for (const std::string& broken : numbers_broken_in(h.recorder)) ADD_FAILURE() << "at " << width << ": " << broken;
    // The hull's label is dereferenced directly, since the hull row is always drawn. Each width
    // where it takes more than one line is counted.
    if (h.recorder.find(hull, KitTextKind::Label)->lines.size() > 1) ++wrapped;
  }
  // 66 equals the number of widths, so the hull wraps at every one of them.
  EXPECT_EQ(wrapped, 66) << "the hull wraps at every width";
}

// Every continuation line of a hull must start with "[", so that no pair is split across two
// lines.
TEST(AnswerViewTest, AListOfPairsWrapsBetweenItsPairs) {
  // A 16-point hull of small integers (which broke as "[-7," then "-7]") and
  // the head of a 5,000-point one ("[-928," then "-991]"), at every window
  // width from the smallest to 1280: each line after the first starts a
  // pair, and the values wrap.
  const std::string hulls[] = {
      "[[-7, -7], [-2, -9], [3, -9], [7, -6], [9, -2], [9, 3], [7, 7], [3, 9], [-2, 9], [-6, 8], [-9, 4], "
      "[-9, -1], [-8, -4], [-5, -8], [0, -9], [5, -8]]",
      "[[-999, -12], [-998, -85], [-993, -140], [-987, -207], [-975, -301], [-961, -388], [-945, -447], "
      "[-928, -991], [-912, -532], [-880, -617], [-851, -680], [-812, -741], [-770, -802], [-733, -841]]",
  };
  HeadlessApp h(opening("geometry/convex_hull"));
  CapabilityPage* page = capability_page(*h.app);
  page->answer = solved_view();
  page->answer->rows.clear();
  for (const std::string& hull : hulls) {
    ValueRow row;
    row.name = "hull";
    row.text = hull;
    row.full_text = hull;
    page->answer->rows.push_back(row);
  }
  // The same 66 widths are stepped through as in the previous test.
  for (float width = 760.0f; width <= 1280.0f; width += 8.0f) {
    ImGui::GetIO().DisplaySize = ImVec2(width, 800.0f);
    h.frame();
    for (const std::string& hull : hulls) {
      const KitText* value = h.recorder.find(hull, KitTextKind::Label);
      ASSERT_NE(value, nullptr);
      // Both hulls must wrap at each width, or the line-start check below would pass trivially.
      EXPECT_GT(value->lines.size(), 1u) << "at " << width;
      // Lines after the first are checked; the first one starts the list itself.
      for (std::size_t i = 1; i < value->lines.size(); ++i) {
        EXPECT_TRUE(value->lines[i].starts_with("[")) << "at " << width << ": '" << value->lines[i - 1] << "' then '"
                                                      << value->lines[i] << "'";
      }
    }
  }
}

// A text of a figure's SVG: its class, place, size and fill.
struct SvgText {
  // css is the class attribute, style is the inline style attribute, and content is the text
  // between the tags.
  std::string css, content, style;
  // x and y stay 0 when their attribute is absent. size holds the font size that applies to the
  // text.
  double x = 0.0, y = 0.0, size = 0.0;
};

// Returns the value of a quoted attribute in one tag, or an empty string when it is absent.
std::string svg_attribute(const std::string& tag, const std::string& name) {
  // The leading space keeps a search for x from matching the tail of another name such as rx.
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  // The value runs up to the next double quote, so an attribute with an empty value reads the same
  // as a missing one.
  return tag.substr(from, tag.find('"', from) - from);
}

// Every element `element` of `svg` with its attributes (and, for a text, its
// content).
std::vector<std::pair<std::string, std::string>> svg_elements(const std::string& svg, const std::string& element) {
  // Scans the SVG for every tag that opens with the element name followed by a space.
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t at = svg.find("<" + element + " "); at != std::string::npos;
       at = svg.find("<" + element + " ", at + 1)) {
    const std::size_t end = svg.find('>', at);
    // The stored tag runs from its opening '<' up to, but not including, the closing '>'.
    const std::string tag = svg.substr(at, end - at);
    std::string content;
    // A text's content is taken from after its '>' to the next '<'. Other elements get an empty
    // content.
    if (element == "text") content = svg.substr(end + 1, svg.find('<', end) - end - 1);
    out.emplace_back(tag, content);
  }
  return out;
}

// The fill of a class in the figure's style sheet, as #rrggbb[aa].
std::string class_fill(const std::string& svg, const std::string& css) {
  // The search needs the exact ".class{fill:" form, with fill as the rule's first property, and
  // returns empty when it is not found.
  const std::size_t at = svg.find("." + css + "{fill:");
  if (at == std::string::npos) return {};
  // The offset of 7 skips the dot and the six characters of "{fill:". The value then runs to the
  // next ';' or '}', so ".mdp-bt{fill:#112233}" would give "#112233".
  const std::size_t from = at + css.size() + 7;
  return svg.substr(from, svg.find_first_of(";}", from) - from);
}

// Channels are fractions from 0 to 1, and a is the alpha.
struct Colour {
  double r, g, b, a;
};

// Reads two hex digits per channel after the leading '#'. An eight-digit form supplies the alpha,
// and a six-digit one is opaque.
Colour hex_colour(const std::string& hex) {
  auto byte = [&hex](std::size_t at) { return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0; };
  return {byte(1), byte(3), byte(5), hex.size() >= 9 ? byte(7) : 1.0};
}

// The contrast ratio of two opaque colours, as WCAG defines it.
double contrast(Colour a, Colour b) {
  auto luminance = [](Colour c) {
    // This is the standard sRGB linearisation: small values are scaled linearly and the rest
    // follow the 2.4 power curve.
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter luminance goes on top, so the ratio runs from 1 for equal colours to 21 for black
  // against white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Composites a possibly translucent colour onto an opaque palette colour with the top's alpha. The
// result is always opaque. A half-transparent white over black, for example, gives channels of
// 0.5.
Colour over(Colour top, Rgba under) {
  // Each channel is t * a + u / 255 * (1 - a), with the palette byte scaled to 0..1 first.
  auto mix = [&top](double t, std::uint8_t u) { return t * top.a + u / 255.0 * (1.0 - top.a); };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 1.0};
}

// Checks two things in the SVG text: grid cell values against grid labels at the two window sizes,
// and bar values against their bars in both themes.
TEST(FiguresTest, CellValuesAsTallAsTheirLabelsAndValuesInsideBarsReadable) {
  // The figures that were hard to read: the 16-point hull's vertex grid
  // (16 x 2 cells, digits smaller than the row labels) and bars whose value
  // is written inside them in the faint grey (1.63 to 2.48:1 in light). At
  // the window's two widths every cell value is at least as tall on screen
  // as the labels of its grid, and a value inside its bar has at least 4.5:1
  // against the bar over the card, in both themes.
  const char* requests[] = {
      R"({"key":"convex_hull","inputs":{"points":"9 0, 8 3, 6 6, 3 8, 0 9, -3 8, -6 6, -8 3, -9 0, -8 -3, -6 -6, -3 -8, 0 -9, 3 -8, 6 -6, 8 -3"},"target":null})",
      R"({"key":"polygon_interior_angles","inputs":{"points":"0 0, 4 0, 4 4, 0 4"},"target":null})",
      R"({"key":"platonic_solid","inputs":{"solid":"cube","edge":"2"},"target":null})",
      R"({"key":"sphere_measures","inputs":{"radius":"3"},"target":null})",
  };
  // The figure's scale on screen: its card's inner width at each window.
  std::vector<std::pair<float, double>> scales;
  {
    // The hull figure is drawn once at each size only to measure how wide figures appear on
    // screen.
    HeadlessApp h(opening("geometry/convex_hull"));
    CapabilityPage* page = capability_page(*h.app);
    page->answer = solved_view();
    page->figures = shown_figures(h.ui, figure_images(&geometry_model, requests[0], false, 2.0f));
    ASSERT_FALSE(page->figures.empty());
    // The two sizes are the smallest window and 1280 x 800.
    for (const ImVec2 size : {ImVec2(760.0f, 520.0f), ImVec2(1280.0f, 800.0f)}) {
      ImGui::GetIO().DisplaySize = size;
      h.frame();
      // The figure card's recorded box gives the width that is available to the figure.
      const KitText* card = h.recorder.find("figure_card", KitTextKind::Card);
      ASSERT_NE(card, nullptr);
      // The card's inner width is the width less two margins of 16. figure_size fits the 1040 x
      // 680 image into it, and the shown width divided by 520 gives the scale from SVG font sizes
      // to screen pixels.
      const ImVec2 shown = figure_size(card->max.x - card->min.x - 32.0f, 1040, 680);
      scales.emplace_back(size.x, shown.x / 520.0);
    }
  }
  int grids = 0, inside = 0;
  for (const char* request : requests) {
    // Each request can yield several figures, and every one of them is checked.
    for (const FigureImage& figure : figure_images(&geometry_model, request, false, 2.0f)) {
      std::vector<SvgText> texts;
      for (const auto& [tag, content] : svg_elements(figure.svg, "text")) {
        SvgText t;
        t.css = svg_attribute(tag, "class");
        t.content = content;
        t.style = svg_attribute(tag, "style");
        // Missing attributes come back as empty strings, which are handled before parsing.
        const std::string x = svg_attribute(tag, "x"), y = svg_attribute(tag, "y"), size = svg_attribute(tag, "font-size");
        t.x = x.empty() ? 0.0 : std::stod(x);
        t.y = y.empty() ? 0.0 : std::stod(y);
        // A class's own size wins over the attribute; the document's is 12.
        const std::string rule = "." + t.css + "{";
        // The class's rule in the style sheet is located so that a font size inside it can
        // override the attribute.
        const std::size_t at = figure.svg.find(rule);
        const std::size_t sized = at == std::string::npos ? at : figure.svg.find("font-size:", at);
        // The font size counts only if it appears before the rule's closing brace; otherwise it
        // belongs to a later rule.
        if (sized != std::string::npos && sized < figure.svg.find('}', at)) {
          // stod reads the number right after the 10 characters of "font-size:" and stops at
          // whatever follows it.
          t.size = std::stod(figure.svg.substr(sized + 10));
        } else {
          t.size = size.empty() ? 12.0 : std::stod(size);
        }
        texts.push_back(t);
      }
      // Cell values against the row and column labels.
      double smallest_value = 1e9, largest_label = 0.0;
      for (const SvgText& t : texts) {
        if (t.css == "mdp-ht") smallest_value = std::min(smallest_value, t.size);
        if (t.css == "mdp-lt") largest_label = std::max(largest_label, t.size);
      }
      // Only a figure that has both kinds of text is counted as a grid.
      if (smallest_value < 1e9 && largest_label > 0.0) {
        ++grids;
        for (const auto& [width, scale] : scales) {
          // Both sides use the same positive scale, so the outcome depends on the SVG sizes alone;
          // the scaling only makes the message report pixels.
          EXPECT_GE(smallest_value * scale, largest_label * scale)
              << figure.slug << " at " << width << ": cell values " << smallest_value * scale << " px, labels "
              << largest_label * scale << " px";
        }
      }
      // Bar values inside their bars.
      for (const auto& [rect, unused] : svg_elements(figure.svg, "rect")) {
        const std::string css = svg_attribute(rect, "class");
        if (!css.starts_with("mdp-b") || svg_attribute(rect, "y").empty()) continue;
        const double x = std::stod(svg_attribute(rect, "x")), y = std::stod(svg_attribute(rect, "y"));
        const double w = std::stod(svg_attribute(rect, "width")), h = std::stod(svg_attribute(rect, "height"));
        for (const SvgText& t : texts) {
          // A bar value counts as inside its bar when its x lies within the bar's width, its
          // baseline less 0.73 × 13 is not above the bar's top, and the baseline is not below its
          // bottom.
          if (t.css != "mdp-bt" || t.x < x || t.x > x + w || t.y - 0.73 * 13.0 < y || t.y > y + h) continue;
          ++inside;
          for (const bool dark : {false, true}) {
            // The theme is applied to both the whole SVG and the text's inline style, so the fills
            // are compared as they would be shown.
            const std::string svg = prepare_figure_svg(figure.svg, dark);
            const std::string style = prepare_figure_svg(t.style, dark);
            // An inline fill wins over the class fill of the bar texts.
            const std::string text_fill = style.starts_with("fill:") ? style.substr(5) : class_fill(svg, "mdp-bt");
            // The bar's fill may be translucent, so it is laid over the theme's card colour before
            // the contrast is measured.
            const Colour bar = over(hex_colour(class_fill(svg, css)), palette(dark).card);
            const double ratio = contrast(hex_colour(text_fill), bar);
            EXPECT_GE(ratio, 4.5) << figure.slug << " '" << t.content << "' on " << css << (dark ? " dark" : " light");
          }
        }
      }
    }
  }
  // Of all four requests, only the hull's vertex grid has both cell values and labels.
  EXPECT_EQ(grids, 1) << "the hull's vertex grid";
  EXPECT_GE(inside, 4) << "values inside bars: 90, 360, 61.3, 113.1";
}

// Every capability's worked example is answered directly and drawn at two sizes, and no number may
// be split across lines.
TEST(AnswerViewTest, TheWorkedExamplesKeepTheirNumbersWhole) {
  // Every capability's worked example as the request runner answers it, at
  // the smallest window and at 1280 x 800: values, headings and the
  // explanation.
  HeadlessApp h;
  std::size_t pages = 0;
  // Only the first model of the built-in index is walked, through all of its topics.
  for (const IndexTopic& topic : built_in_index().front().topics) {
    for (const CapEntry& cap : topic.caps) {
      open_capability(*h.app, h.ui, kServedModelId, cap.key, false);
      CapabilityPage* page = capability_page(*h.app);
      ASSERT_NE(page, nullptr) << cap.key;
      // run_request answers the form synchronously, and the result replaces whatever the opening
      // left on the page.
      page->answer = run_request(*page->model_entry, page->form);
      EXPECT_TRUE(page->answer->solved) << cap.key;
      for (const ImVec2 size : {ImVec2(760.0f, 520.0f), ImVec2(1280.0f, 800.0f)}) {
        ImGui::GetIO().DisplaySize = size;
        h.frame();
        for (const std::string& broken : numbers_broken_in(h.recorder)) {
          ADD_FAILURE() << cap.key << " at " << size.x << ": " << broken;
        }
      }
      ++pages;
    }
  }
  // 76 is the capability count that the home page reports.
  EXPECT_EQ(pages, 76u);
}

// Both parts are upper-cased and joined with a separator. An empty topic name still leaves the
// separator followed by nothing.
TEST(HeaderTest, EyebrowTitleAndTheFormulaBox) {
  EXPECT_EQ(eyebrow_text("geometry", "Computational geometry"), "GEOMETRY \xC2\xB7 COMPUTATIONAL GEOMETRY");
  EXPECT_EQ(eyebrow_text("nowhere", ""), "NOWHERE \xC2\xB7 ");
  HeadlessApp h;
  // Draws only the header in a frame of its own. The recorder is emptied and attached for that
  // frame alone, so only the header's texts are counted.
  auto header = [&](const CapData* cap) {
    h.recorder.texts.clear();
    set_text_recorder(&h.recorder);
    ImGui::NewFrame();
    ImGui::Begin("page");
    capability_header("geometry", cap, "Convex hull", "Computational geometry", palette(true), h.ui.fonts);
    ImGui::End();
    ImGui::Render();
    set_text_recorder(nullptr);
  };
  header(nullptr);
  // Without capability data only the eyebrow and the title are drawn.
  EXPECT_EQ(h.recorder.texts.size(), 2u) << "eyebrow and title only";
  CapData rejected;
  rejected.name = "x";
  // A math field that holds a string instead of a tree is rejected as a formula, but the formula
  // box is still drawn.
  rejected.math = JsonValue::string("not a tree");
  header(&rejected);
  EXPECT_NE(h.recorder.find("formula"), nullptr) << "a rejected tree keeps the box";
  CapData plain;
  plain.name = "x";
  // A capability with neither eq nor math gets no formula box at all.
  header(&plain);
  EXPECT_EQ(h.recorder.find("formula"), nullptr) << "neither eq nor math: no box";
}

// condition_tree returns a tree only for a condition whose math parses to an accepted tree.
TEST(HeaderTest, ConditionTrees) {
  CapData cap;
  for (const char* text : {"k != 0", "centre", "bad", "missing"}) cap.conditions.push_back(JsonValue::string(text));
  // json_parse returns a Result, and release_value moves the parsed value out of it.
  Result<JsonValue, ErrorText> tree = json_parse(R"(["g", [["i", "k"], ["o", "\u2260"], ["n", "0"]]])");
  Result<JsonValue, ErrorText> bad = json_parse(R"(["zz"])");
  ASSERT_TRUE(tree.has_value());
  ASSERT_TRUE(bad.has_value());
  cap.cond_math.emplace_back(tree.release_value());
  cap.cond_math.emplace_back(JsonValue::null());
  cap.cond_math.emplace_back(bad.release_value());
  // Four conditions are listed against three trees, so index 3 is past the end of cond_math and
  // gives null.
  EXPECT_NE(condition_tree(cap, 0), nullptr);
  EXPECT_EQ(condition_tree(cap, 1), nullptr) << "null";
  EXPECT_EQ(condition_tree(cap, 2), nullptr) << "rejected";
  EXPECT_EQ(condition_tree(cap, 3), nullptr) << "missing";
}

// figure_size keeps the 1040 x 680 aspect and caps the width at 832. At 1000 available that gives
// 832 x 544, and at 400 it gives 400 x 400 × 680 / 1040 ≈ 261.5.
TEST(FigureTest, SizesAndCards) {
  const ImVec2 wide = figure_size(1000.0f, 1040, 680);
  EXPECT_EQ(wide.x, 832.0f);
  EXPECT_EQ(wide.y, 544.0f);
  const ImVec2 narrow = figure_size(400.0f, 1040, 680);
  EXPECT_EQ(narrow.x, 400.0f);
  EXPECT_NEAR(narrow.y, 261.5f, 0.05f);
  // A computed result with serial 1 is sent through the app's channel, as a finished computation
  // would be, and the next frame takes it in.
  HeadlessApp h(opening("geometry/convex_hull"));
  ComputedResult result;
  result.serial = 1;
  result.view.outcome = Outcome::Solved;
  result.view.solved = true;
  // The figure has a slug, title and caption but no SVG.
  FigureImage figure;
  figure.slug = "convex-hull-1";
  figure.title = "The hull";
  figure.caption = "Each point of the set";
  result.figures.push_back(figure);
  h.app->channel.sender.send(std::move(result));
  h.frame();
  EXPECT_NE(h.recorder.find("FIGURES FOR THESE INPUTS"), nullptr);
  EXPECT_NE(h.recorder.find("The hull"), nullptr);
  // A figure without an image still shows its title and caption around a note that it could not be
  // drawn.
  EXPECT_NE(h.recorder.find("This figure could not be drawn."), nullptr);
  EXPECT_NE(h.recorder.find("Each point of the set"), nullptr);
}

// Builds a reading of the hull question with two read inputs, one of them without a unit, and one
// alternative, closest_pair.
QuestionRead hull_reading() {
  QuestionRead reading;
  reading.row = make_search_row(kServedModelId, "convex_hull", "", 0.0f, "");
  reading.inputs = {{"a", "3", "cm"}, {"b", "4", ""}};
  reading.alternatives = {make_search_row(kServedModelId, "closest_pair", "", 0.0f, "")};
  reading.message = "points is missing";
  return reading;
}

// read_values_line writes each input as "name = value unit", drops the unit when it is empty and
// ends with a full stop.
TEST(ReadingCardsTest, Texts) {
  EXPECT_EQ(read_values_line(hull_reading().inputs), "Read from the question: a = 3 cm, b = 4.");
  const QuestionRead reading = hull_reading();
  // On the reading's own page, the other readings are its alternatives.
  std::vector<const SearchRow*> on_own = other_readings(reading, "geometry", "convex_hull");
  ASSERT_EQ(on_own.size(), 1u);
  EXPECT_EQ(on_own[0]->key, "closest_pair");
  // On an alternative's page, the reading itself is offered in place of that alternative.
  std::vector<const SearchRow*> on_alternative = other_readings(reading, "geometry", "closest_pair");
  ASSERT_EQ(on_alternative.size(), 1u);
  EXPECT_EQ(on_alternative[0]->key, "convex_hull") << "the reading itself comes first";
  SearchRow other = reading.row;
  other.model_id = "physics";
  other.model = "Physics";
  // A row from a model other than the current one gets its model's name in parentheses; a row of
  // the current model gets the title alone.
  EXPECT_EQ(reading_link_text(other, "geometry"), "Convex hull of points in the plane (Physics)");
  EXPECT_EQ(reading_link_text(reading.row, "geometry"), "Convex hull of points in the plane");
}

// The note on the reading's page shows the question, the message and the values read; on an
// alternative's page it shows the choice instead.
TEST(ReadingCardsTest, TheNoteOnTheOwnPageAndOnAnAlternative) {
  HeadlessApp h;
  // The surrounding blanks are trimmed in the quoted question.
  h.app->ask_text = "  the hull of some points ";
  h.app->reading = hull_reading();
  open_read_capability(*h.app, h.ui, "geometry", "convex_hull");
  h.frame();
  EXPECT_NE(h.recorder.find("Read as:"), nullptr);
  const KitText* question = h.recorder.find("Your question: the hull of some points");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->italic);
  EXPECT_NE(h.recorder.find("points is missing"), nullptr);
  EXPECT_NE(h.recorder.find("Read from the question: a = 3 cm, b = 4."), nullptr);
  // "(your choice)" marks a capability the user picked over the reading, so it is absent on the
  // reading's own page.
  EXPECT_EQ(h.recorder.find("(your choice)"), nullptr);
  EXPECT_NE(h.recorder.find("Or read as:"), nullptr);
  h.click("Closest pair of points", KitTextKind::Link);
  ASSERT_EQ(capability_page(*h.app)->key, "closest_pair");
  h.frame();
  EXPECT_NE(h.recorder.find("(your choice)"), nullptr);
  // The message and the values read belong to the reading alone, so both disappear on the
  // alternative's page.
  EXPECT_EQ(h.recorder.find("points is missing"), nullptr);
  EXPECT_EQ(h.recorder.find_prefix("Read from the question:"), nullptr);
  // The alternative's page links back to the reading.
  EXPECT_NE(h.recorder.find("Convex hull of points in the plane"), nullptr) << "back to the reading";
  // An alternative that is the only other row, on its own page: no other
  // readings to offer.
  QuestionRead lone = hull_reading();
  lone.alternatives.clear();
  h.app->reading = lone;
  open_read_capability(*h.app, h.ui, "geometry", "convex_hull");
  h.frame();
  EXPECT_EQ(h.recorder.find("Or read as:"), nullptr);
  // Another page: no note.
  open_capability(*h.app, h.ui, "geometry", "annulus_area", false);
  h.frame();
  EXPECT_EQ(h.recorder.find("Read as:"), nullptr);
}

// Compute keeps the reading card and the question's values, while Reset removes them for good.
TEST(ReadingCardsTest, ResetTakesTheReadingCardAwayWithTheQuestionsValues) {
  HeadlessApp h;
  h.app->ask_text = "the hull of some points";
  h.app->reading = hull_reading();
  open_read_capability(*h.app, h.ui, "geometry", "convex_hull");
  h.frame();
  ASSERT_NE(h.recorder.find("points is missing"), nullptr);
  // Compute keeps the card: the answer is that of the question's values.
  h.click("Compute", KitTextKind::Button);
  EXPECT_NE(h.recorder.find("Read as:"), nullptr);
  h.click("Reset", KitTextKind::Button);
  h.frame();
  // Reset puts the worked example back, and the whole reading card goes with the question's
  // values.
  EXPECT_EQ(h.recorder.find("Read as:"), nullptr);
  EXPECT_EQ(h.recorder.find("points is missing"), nullptr);
  EXPECT_EQ(h.recorder.find_prefix("Your question:"), nullptr);
  EXPECT_EQ(h.recorder.find_prefix("Read from the question:"), nullptr);
  // Nor does it come back when the worked example is computed again.
  h.run_jobs();
  h.click("Compute", KitTextKind::Button);
  EXPECT_EQ(h.recorder.find("Read as:"), nullptr);
  // The ask box text outlives both the reset and the new computation.
  EXPECT_EQ(h.app->ask_text, "the hull of some points") << "the ask box keeps the question";
}

// The same long quote is drawn in the reading note and in the banner, and its ink is checked
// against its box and its card.
TEST(ReadingCardsTest, EachLineOfALongSlantedQuestionStaysInItsCard) {
  // The slant leans each line about its own baseline, a fifth of the glyphs'
  // height: every line moves right by at most a fifth of the font's size,
  // however many lines the question takes, and stays inside its card.
  std::string question;
  while (question.size() < 800) question += "a polygon with vertices 0 0, 4 0, 4 3 and 0 3 and what is its hull ";
  HeadlessApp h;
  smallest_window();
  h.app->ask_text = question;
  h.app->reading = hull_reading();
  open_read_capability(*h.app, h.ui, "geometry", "convex_hull");
  h.app->focus_input.reset();  // the page stays at its top, the note in view
  QuestionNotRead not_read;
  not_read.message = "No model reads this question.";
  // Each place pairs a card id with a step that shows that place. The note is already showing,
  // while the banner needs the home page, no reading and a question that was not read.
  const std::pair<const char*, std::function<void()>> places[] = {
      {"reading_note", [] {}},
      {"banner", [&] {
         h.app->page = HomePage{};
         h.app->reading.reset();
         h.app->not_read = not_read;
         h.app->scroll_to_top = true;
       }},
  };
  // Each place is shown, drawn, and then its quote and card are checked.
  for (const auto& [card_id, show] : places) {
    show();
    h.frame();
    const KitText* quote = h.recorder.find_prefix("Your question: a polygon");
    const KitText* card = h.recorder.find(card_id, KitTextKind::Card);
    ASSERT_TRUE(quote && card) << card_id;
    ASSERT_TRUE(quote->italic);
    const float size = kBodyStyle.size;
    // More than five body font sizes of height proves the quote runs over many lines.
    ASSERT_GT(quote->max.y - quote->min.y, 5.0f * size) << card_id << ": many lines";
    // Ink wider than half the box shows the glyphs were actually drawn, so the bounds below are
    // not met by empty ink.
    ASSERT_GT(quote->ink_max.x - quote->ink_min.x, 0.5f * (quote->max.x - quote->min.x)) << card_id << ": drawn";
    // The ink may pass the text box by a fifth of the font size, plus 1 for rounding, on either
    // side.
    EXPECT_LE(quote->ink_max.x, quote->max.x + 0.2f * size + 1.0f) << card_id;
    EXPECT_GE(quote->ink_min.x, quote->min.x - 0.2f * size - 1.0f) << card_id;
    // Whatever the slant, the ink must stay within the card's edges.
    EXPECT_GE(quote->ink_min.x, card->min.x) << card_id;
    EXPECT_LE(quote->ink_max.x, card->max.x) << card_id;
  }
}

// The banner quotes the question, gives the message in the bad colour and links the closest
// capabilities.
TEST(ReadingCardsTest, TheBannerOfAQuestionNotRead) {
  HeadlessApp h;
  h.app->ask_text = "what about the hull";
  QuestionNotRead not_read;
  not_read.message = "No model reads this question.";
  not_read.rows = {make_search_row(kServedModelId, "convex_hull", "", 0.0f, ""),
                   make_search_row(kServedModelId, "closest_pair", "", 0.0f, "")};
  h.app->not_read = not_read;
  h.frame();
  EXPECT_NE(h.recorder.find("Not read"), nullptr);
  EXPECT_TRUE(h.recorder.find("Your question: what about the hull")->italic);
  EXPECT_EQ(h.recorder.find("No model reads this question.")->colour, palette(true).bad.u32());
  // The links of the row, a dot between two and none after the last.
  const KitText* lead = h.recorder.find("Closest capabilities:");
  ASSERT_NE(lead, nullptr);
  // The lead's position in the recorded texts comes from pointer arithmetic, and the four texts
  // after it are read in order.
  const std::size_t at = static_cast<std::size_t>(lead - h.recorder.texts.data());
  ASSERT_GT(h.recorder.texts.size(), at + 4);
  std::vector<std::string> row;
  for (std::size_t i = at + 1; i <= at + 4; ++i) row.push_back(h.recorder.texts[i].text);
  EXPECT_EQ(row[0], "Convex hull of points in the plane (Geometry)");
  EXPECT_EQ(row[1], "\xC2\xB7");
  EXPECT_EQ(row[2], "Closest pair of points (Geometry)");
  // No separator follows the last link.
  EXPECT_NE(row[3], "\xC2\xB7");
  // The banner quotes the ask box as it is at each frame, not the question as it was first asked.
  h.app->ask_text = "edited";
  h.frame();
  EXPECT_NE(h.recorder.find("Your question: edited"), nullptr) << "the ask box as it is now";
  // Clicking a banner link clears the banner, opens the capability and starts one computation.
  h.click("Convex hull of points in the plane (Geometry)", KitTextKind::Link);
  EXPECT_FALSE(h.app->not_read.has_value());
  ASSERT_NE(capability_page(*h.app), nullptr);
  EXPECT_EQ(capability_page(*h.app)->key, "convex_hull");
  EXPECT_EQ(h.app->serial, 1u);
}

}  // namespace
}  // namespace merido
