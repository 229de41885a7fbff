// The Qt backend's dialog tables against the resource script, which is where the dialogs are
// defined: every caption, size, control id, kind, text, position and tab stop must agree. The
// reader takes only the statement forms the script uses and fails on anything else.
#include "ui/qt/dialog_template.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/text.h"
#include "window/window_services.h"

namespace ui::qt {
namespace {

const std::string kSourceDir = std::string(FERROBOX_SOURCE_DIR) + "/";

// Trims each line, including the carriage return of a CRLF file, and keeps blank lines as empty
// strings. A file that cannot be opened records a test failure and yields no lines.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t\r");
    lines.push_back(first == std::string::npos ? "" : line.substr(first, last - first + 1));
  }
  return lines;
}

// The numeric macros of the resource header, plus the platform's own cancel id.
std::map<std::string, int> ReadIds() {
  std::map<std::string, int> ids = {{"IDCANCEL", kIdCancel}};
  // Must match the whole trimmed line, so only plain decimal values count, with optional
  // parentheses: "#define NAME (-1)" gives -1. Any other define is passed over and shows up as an
  // unknown id only if the script uses it.
  const std::regex define(R"(#define (\w+) \(?(-?\d+)\)?)");
  for (const std::string& line : ReadLines(kSourceDir + "resources/resource.h")) {
    std::smatch match;
    if (std::regex_match(line, match, define)) ids[match[1]] = std::stoi(match[2]);
  }
  return ids;
}

// Splits "a", b, "c, d" at the commas outside quotes; quoted fields keep their quotes.
std::vector<std::string> SplitFields(const std::string& text) {
  // Starts with one empty field, so the last field is present without a closing comma.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (!(c == ' ' && !quoted && fields.back().empty())) {
      // Reached for every character but a separating comma or a space leading a field outside
      // quotes. Trailing spaces go in the loop below.
      fields.back() += c;
    }
  }
  for (std::string& field : fields) field.erase(field.find_last_not_of(' ') + 1);
  return fields;
}

// One control as the script states it, in the order of ControlTemplate's members but owning its
// text.
struct ScriptControl {
  int id;
  ControlKind kind;
  std::u16string text;
  int x, y, width, height;
  bool tabStop;
};

struct ScriptDialog {
  std::u16string caption;
  int x, y, width, height;
  std::string style;
  std::vector<ScriptControl> controls;
};

// Reads the script line by line as a small state machine: outside a dialog, between its header and
// BEGIN, and in its body up to END. Helpers report trouble through Fail and return a placeholder,
// so the results mean something only while error() is empty.
class ScriptReader {
 public:
  // Records the first thing it cannot read in error() and stops there.
  std::map<int, ScriptDialog> Read() {
    std::map<int, ScriptDialog> dialogs;
    const std::regex header(R"((\w+) DIALOGEX (\d+), (\d+), (\d+), (\d+))");
    // Points into the map; std::map keeps its elements in place when others are added.
    ScriptDialog* dialog = nullptr;
    bool inBody = false;
    for (const std::string& line : ReadLines(kSourceDir + "ui/ferrobox.rc")) {
      if (!m_error.empty()) break;
      std::smatch match;
      if (line.empty() || line.starts_with("//")) continue;
      if (dialog == nullptr) {
        // Statements outside a dialog are skipped without an error. A header in another form is
        // skipped too, which the test notices by its count of dialogs.
        if (!std::regex_match(line, match, header)) continue;
        dialog = &dialogs[Id(match[1])];
        dialog->x = std::stoi(match[2]);
        dialog->y = std::stoi(match[3]);
        dialog->width = std::stoi(match[4]);
        dialog->height = std::stoi(match[5]);
      } else if (!inBody) {
        if (line == "BEGIN") {
          inBody = true;
        } else if (line.starts_with("STYLE ")) {
          dialog->style = line.substr(6);
        } else if (line.starts_with("CAPTION ")) {
          dialog->caption = Text(line.substr(8));
        } else if (!line.starts_with("FONT ")) {
          Fail(line);
        }
      } else if (line == "END") {
        dialog = nullptr;
        inBody = false;
      } else {
        dialog->controls.push_back(Control(line));
      }
    }
    return dialogs;
  }

  const std::string& error() const { return m_error; }

 private:
  ScriptControl Control(const std::string& line) {
    const std::string keyword = line.substr(0, line.find(' '));
    std::vector<std::string> fields = SplitFields(line.substr(keyword.size() + 1));
    ScriptControl control{};
    // Each statement's implied styles decide its kind and whether it is a tab stop.
    std::string style;
    // The common field order is text, id, x, y, width, height; the other forms are brought to it
    // below.
    if (keyword == "PUSHBUTTON" && fields.size() == 6) {
      control = {0, ControlKind::kPushButton, Text(fields[0]), 0, 0, 0, 0, true};
    } else if (keyword == "LTEXT" && fields.size() == 6) {
      control = {0, ControlKind::kStatic, Text(fields[0]), 0, 0, 0, 0, false};
    } else if (keyword == "GROUPBOX" && fields.size() == 6) {
      control = {0, ControlKind::kGroupBox, Text(fields[0]), 0, 0, 0, 0, false};
    } else if (keyword == "EDITTEXT" && (fields.size() == 5 || fields.size() == 6)) {
      if (fields.size() == 6) style = fields[5];
      // EDITTEXT has no text field, so an empty one is put in front to move the id to index 1. The
      // style was taken before this shifts it.
      fields.insert(fields.begin(), "\"\"");
      control = {0, ControlKind::kEdit, u"", 0, 0, 0, 0, true};
    } else if (keyword == "CONTROL" && fields.size() == 8 && fields[2] == "\"SysListView32\"") {
      style = fields[3];
      control = {0, ControlKind::kListView, Text(fields[0]), 0, 0, 0, 0, false};
      control.tabStop = style.find("WS_TABSTOP") != std::string::npos;
      // Drops the class and the style, the third and fourth fields, so that x, y, width and height
      // land at indexes 2 to 5.
      fields.erase(fields.begin() + 2, fields.begin() + 4);
    } else {
      Fail(line);
      return control;
    }
    // Outside CONTROL the tab stop is implied by the keyword, so a style that names it, even to
    // switch it off, is refused rather than ignored.
    if (keyword != "CONTROL" && style.find("TABSTOP") != std::string::npos) Fail(line);
    control.id = Id(fields[1]);
    control.x = Number(fields[2]);
    control.y = Number(fields[3]);
    control.width = Number(fields[4]);
    control.height = Number(fields[5]);
    return control;
  }

  int Id(const std::string& name) {
    const auto found = m_ids.find(name);
    if (found == m_ids.end()) Fail("unknown id " + name);
    return found == m_ids.end() ? 0 : found->second;
  }

  // Takes digits only: a sign, an expression or an empty field is an error, and stoi never sees
  // text it cannot start on.
  int Number(const std::string& field) {
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) {
      Fail("not a number: " + field);
      return 0;
    }
    return std::stoi(field);
  }

  // The second quote must be the last character, so a string holding a doubled quote is refused
  // rather than decoded.
  std::u16string Text(const std::string& field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"' ||
        field.find('"', 1) != field.size() - 1) {
      Fail("not a plain string: " + field);
      return u"";
    }
    return platform::Utf8ToUtf16(field.substr(1, field.size() - 2));
  }

  // Keeps the first message, since later ones may only follow from the placeholder values.
  void Fail(const std::string& what) {
    if (m_error.empty()) m_error = what;
  }

  std::map<std::string, int> m_ids = ReadIds();
  std::string m_error;
};

// Texts are compared as UTF-8, so that a mismatch prints as text.
std::string Narrow(const char16_t* text) { return platform::Utf16ToUtf8(text); }

TEST(DialogTemplateTest, TablesMatchTheResourceScript) {
  ScriptReader reader;
  const std::map<int, ScriptDialog> dialogs = reader.Read();
  // Checked before anything else, because a reader that stopped early returns incomplete dialogs.
  ASSERT_EQ(reader.error(), "") << "ferrobox.rc holds a statement this reader does not take";
  ASSERT_EQ(dialogs.size(), 2u);

  for (const auto& [id, script] : dialogs) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    const DialogTemplate* table = FindDialogTemplate(id);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Narrow(table->caption), platform::Utf16ToUtf8(script.caption));
    EXPECT_EQ((std::vector{table->x, table->y, table->width, table->height}),
              (std::vector{script.x, script.y, script.width, script.height}));
    EXPECT_EQ(table->minimizeBox, script.style.find("WS_MINIMIZEBOX") != std::string::npos);
    // Must end the test on a mismatch: the loop indexes both lists with the same i, which also
    // makes the order of controls part of the comparison.
    ASSERT_EQ(table->controls.size(), script.controls.size());
    for (std::size_t i = 0; i < script.controls.size(); ++i) {
      const ControlTemplate& row = table->controls[i];
      const ScriptControl& control = script.controls[i];
      // The position is traced as well, since an id of -1 does not tell which control failed.
      SCOPED_TRACE("control " + std::to_string(i + 1) + ", id " + std::to_string(control.id));
      EXPECT_EQ(row.id, control.id);
      EXPECT_EQ(row.kind, control.kind);
      EXPECT_EQ(Narrow(row.text), platform::Utf16ToUtf8(control.text));
      EXPECT_EQ((std::vector{row.x, row.y, row.width, row.height}),
                (std::vector{control.x, control.y, control.width, control.height}));
      EXPECT_EQ(row.tabStop, control.tabStop);
    }
  }
}

}  // namespace
}  // namespace ui::qt
