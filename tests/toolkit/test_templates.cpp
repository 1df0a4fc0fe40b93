/*
 * Checks how dialog templates are registered, looked up by tag or name, and turned into windows.
 * The fixture restarts the task and links the tracer's rows in through their link record, and each
 * test adds tables or builds windows from them. Lookups search the newest table first, so a later
 * table shadows earlier tags and names. Registering with no rows enumerates every dialog resource
 * into a numbered program table, which TearDown drops again. Windows made from a tag are then
 * checked for their title, class, parent, scroll styles and controls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/tracer/ids.h"
#include "services/memblock.h"
#include "tests/toolkit/toolkit_test.h"
#include "toolkit/gadgets/template.h"
#include "toolkit/task.h"
#include "toolkit/window.h"

namespace {

// The tracer's own table, as it registers it at start-up.
TemplateRow tracer_rows[] = {
    {1, 0, nullptr, "Confirm"},  {3, 1, nullptr, "Info"},       {256, 0, nullptr, "main"},
    {257, 0, nullptr, "bitmap"}, {258, 0, nullptr, "vector"},   {259, 0, nullptr, "IMAGEINFO"},
    {260, 0, nullptr, "ZOOM"},   {261, 0, nullptr, "Settings"}, {0, 0, nullptr, nullptr},
};
// Link record that chains the tracer table into the task's list; it must outlive the registration,
// so it is static storage.
TemplateTableLink tracer_link;

// Answers the locked bytes of the named dialog resource in the task's module, or nullptr when none
// exists, so lookups can be compared by pointer.
const void *resource_bytes(const char *name) {
  HRSRC found = FindResourceA(task_instance(), name, RT_DIALOG);
  return found ? LockResource(LoadResource(task_instance(), found)) : nullptr;
}

class Templates : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test_restart_task(nullptr), nullptr);  // an empty list of tables
    ErrorBlock *e = template_register(tracer_rows, &tracer_link);
    ASSERT_EQ(e, nullptr) << e->text;
  }
  void TearDown() override { template_forget_program_table(); }
};

// A row's name reaches the same resource however it is cased, and template_tag_of matches names
// without regard to case.
TEST_F(Templates, TheTracerTableFindsItsResourcesByTagAndName) {
  const void *data = nullptr;
  ASSERT_EQ(template_find(256, &data), nullptr);
  EXPECT_EQ(data, resource_bytes("MAIN"));
  ASSERT_EQ(template_find(261, &data), nullptr);
  EXPECT_EQ(data, resource_bytes("SETTINGS"));
  EXPECT_EQ(template_tag_of("IMAGEINFO"), 259);
  EXPECT_EQ(template_tag_of("imageinfo"), 259);
  EXPECT_EQ(template_tag_of("Nothing"), 0);

  // An unknown tag fails with ERR_TEMPLATE_TAG, names the tag in its text and clears the out
  // pointer.
  ErrorBlock *e = template_find(999, &data);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->number, ERR_TEMPLATE_TAG);
  EXPECT_NE(strstr(e->text, "999"), nullptr) << e->text;
  EXPECT_EQ(data, nullptr);
}

// Tag 256 now answers from this table, and "zoom" gives 256 rather than the tracer's 260, because
// the newest table is searched first for both kinds of lookup.
TEST_F(Templates, ATableRegisteredLaterWins) {
  static TemplateRow rows[] = {{256, 0, nullptr, "ZOOM"}, {0, 0, nullptr, nullptr}};
  static TemplateTableLink link;
  ASSERT_EQ(template_register(rows, &link), nullptr);
  const void *data = nullptr;
  ASSERT_EQ(template_find(256, &data), nullptr);
  EXPECT_EQ(data, resource_bytes("ZOOM"));
  EXPECT_EQ(template_tag_of("zoom"), 256);
}

// Rows are resolved in order, and the third fails, so the first two hold data and the fourth is
// never looked up.
TEST_F(Templates, AMissingResourceStopsTheTableWhereItIs) {
  static TemplateRow rows[] = {{900, 0, nullptr, "MAIN"},
                               {901, 0, nullptr, "ZOOM"},
                               {902, 0, nullptr, "NOSUCHDIALOG"},
                               {903, 0, nullptr, "INFO"},
                               {0, 0, nullptr, nullptr}};
  static TemplateTableLink link;
  ErrorBlock *e = template_register(rows, &link);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(strstr(e->text, "FindResource"), nullptr) << e->text;
  EXPECT_NE(strstr(e->text, "NOSUCHDIALOG"), nullptr) << e->text;
  EXPECT_NE(rows[0].data, nullptr);
  EXPECT_NE(rows[1].data, nullptr);
  EXPECT_EQ(rows[3].data, nullptr);
  const void *data = nullptr;
  // A failed registration still leaves its table linked, so the rows filled before the failure can
  // be found.
  EXPECT_EQ(template_find(901, &data), nullptr);  // the table is in the list already
  EXPECT_EQ(data, rows[1].data);
}

// Collects each dialog name in enumeration order; an integer id is written as "#n", a form the
// resource functions also accept as a name.
BOOL CALLBACK collect_name(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  auto *names = reinterpret_cast<std::vector<std::string> *>(param);
  names->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                        : std::string(name));
  return TRUE;
}

// The tracer's eight templates are among the enumerated dialogs, hence at least eight names.
TEST_F(Templates, EveryDialogOfTheProgramIsNumberedInTheOrderFound) {
  std::vector<std::string> names;
  EnumResourceNamesA(task_instance(), RT_DIALOG, collect_name, reinterpret_cast<LONG_PTR>(&names));
  ASSERT_GE(names.size(), 8u);

  // No rows: the program's own dialogs are enumerated into a table that starts one above
  // TEMPLATE_ENUM_BASE.
  ASSERT_EQ(template_register(nullptr, nullptr), nullptr);
  for (size_t i = 0; i < names.size(); i++) {
    int32_t tag = TEMPLATE_ENUM_BASE + 1 + static_cast<int32_t>(i);
    const void *data = nullptr;
    ASSERT_EQ(template_find(tag, &data), nullptr) << tag;
    EXPECT_EQ(data, resource_bytes(names[i].c_str())) << names[i];
    // The newest table answers first, so each name now gives its new tag.
    EXPECT_EQ(template_tag_of(names[i].c_str()), tag) << names[i];
  }
  const void *data = nullptr;
  // One tag past the last enumerated dialog has no row.
  EXPECT_NE(template_find(TEMPLATE_ENUM_BASE + 1 + static_cast<int32_t>(names.size()), &data),
            nullptr);
}

TEST_F(Templates, BuildingTheProgramTableOutOfMemoryFailsCleanly) {
  // The row block and the first name copy are granted, the second name is not.
  memory_refuse_from(3);
  // With the second name copy refused, registration fails after its first row was filled.
  ErrorBlock *e = template_register(nullptr, nullptr);
  memory_refuse_from(0);
  ASSERT_NE(e, nullptr);
  // What was added before the refusal stays usable and ends with a 0 row.
  const void *data = nullptr;
  // For example, base+1 resolves, while base+2 falls on the zero row that ends the table and so is
  // unknown.
  EXPECT_EQ(template_find(TEMPLATE_ENUM_BASE + 1, &data), nullptr);
  EXPECT_NE(template_find(TEMPLATE_ENUM_BASE + 2, &data), nullptr);
}

// What the tracer's windows must hold: each control's id and class.
struct Control {
  int id;
  const char *window_class;
};

// Stops the current test at the first missing control, and reports a wrong class without stopping.
void expect_controls(HWND window, std::initializer_list<Control> controls) {
  for (const Control &c : controls) {
    HWND item = GetDlgItem(window, c.id);
    ASSERT_NE(item, nullptr) << "control " << c.id;
    char name[32] = "";
    GetClassNameA(item, name, sizeof name);
    EXPECT_STREQ(name, c.window_class) << "control " << c.id;
  }
}

// Tags 257 and 258 are made as children of a fresh owner window; every other tag is made with no
// owner.
TEST_F(Templates, EveryTracerWindowIsMadeFromItsTemplate) {
  struct Row {
    int32_t tag;
    const char *title;  // expected window text
  };
  const Row rows[] = {{1, "Zarir"}, {3, "About"},        {256, "Zarir"}, {257, ""},
                      {258, ""},    {259, "Image Info"}, {260, "Zoom"},  {261, "Settings"}};
  for (const Row &r : rows) {
    HWND owner = test_toolkit_window(0, 0, 200, 100);
    HWND window = nullptr;
    // The title argument is nullptr, so the expected text is the one the template gives.
    ErrorBlock *e =
        template_create(r.tag, nullptr, r.tag == 257 || r.tag == 258 ? owner : nullptr, &window);
    ASSERT_EQ(e, nullptr) << r.tag << ": " << e->text;
    ASSERT_NE(window, nullptr);
    char text[64] = "", name[32] = "";
    GetWindowTextA(window, text, sizeof text);
    GetClassNameA(window, name, sizeof name);
    EXPECT_STREQ(text, r.title) << r.tag;
    EXPECT_STREQ(name, TEMPLATE_TASK_CLASS) << r.tag;
    if (r.tag == 257 || r.tag == 258) {
      EXPECT_EQ(GetParent(window), owner);
      // The bars themselves go while the work area is empty; the record
      // keeps the style the template gave.
      ASSERT_NE(window_record(window), nullptr);
      LONG style = window_record(window)->style;
      EXPECT_TRUE(style & WS_CHILD);
      EXPECT_TRUE(style & WS_HSCROLL);
      EXPECT_TRUE(style & WS_VSCROLL);
    }
    DestroyWindow(window);
  }

  // Control checks for the info, zoom, settings and about windows, each destroyed before the next
  // is made.
  HWND window = nullptr;
  ASSERT_EQ(template_create(259, nullptr, nullptr, &window), nullptr);
  expect_controls(window, {{IDOK, "Button"},
                           {ID_INFO_SIZE, "abx"},
                           {ID_INFO_MEMORY, "abx"},
                           {ID_INFO_RESOLUTION, "abx"},
                           {ID_INFO_COLOURS, "abx"},
                           {ID_INFO_VECTOR_MEMORY, "abx"}});
  DestroyWindow(window);
  ASSERT_EQ(template_create(260, nullptr, nullptr, &window), nullptr);
  expect_controls(window, {{ID_ZOOM_10, "Button"},
                           {ID_ZOOM_20, "Button"},
                           {ID_ZOOM_50, "Button"},
                           {ID_ZOOM_100, "Button"},
                           {ID_ZOOM_200, "Button"},
                           {ID_ZOOM_400, "Button"},
                           {ID_ZOOM_CUSTOM, "Edit"},
                           {ID_ZOOM_FIT, "Button"},
                           {IDOK, "Button"},
                           {IDCANCEL, "Button"}});
  DestroyWindow(window);
  ASSERT_EQ(template_create(261, nullptr, nullptr, &window), nullptr);
  expect_controls(window, {{ID_SETTINGS_ERROR, "Edit"}, {IDOK, "Button"}, {IDCANCEL, "Button"}});
  DestroyWindow(window);
  ASSERT_EQ(template_create(3, nullptr, nullptr, &window), nullptr);
  expect_controls(window, {{ID_ABOUT_NAME, "Static"},
                           {ID_ABOUT_VERSION, "Static"},
                           {ID_ABOUT_AUTHOR, "Static"},
                           {ID_ABOUT_COPY, "Static"},
                           {ID_ABOUT_EMAIL, "abx"},
                           {ID_ABOUT_WEB, "abx"},
                           {ID_ABOUT_HOME, "abx"},
                           {IDOK, "Button"}});
  // The system keeps the whole command string; the gadget's text is its
  // `s` argument.
  char command[128] = "";
  HWND email = GetDlgItem(window, ID_ABOUT_EMAIL);
  // DefWindowProcA reads the text the system stored at creation, bypassing the gadget's own
  // WM_GETTEXT handling.
  DefWindowProcA(email, WM_GETTEXT, sizeof command, reinterpret_cast<LPARAM>(command));
  EXPECT_STREQ(command, "\\Pihand\\V\\u1\\g0xFF000001\\s{EMAIL}\\K1");
  // GetWindowTextA goes through the gadget's window procedure, which answers only its s argument.
  GetWindowTextA(email, command, sizeof command);
  EXPECT_STREQ(command, "{EMAIL}");
  DestroyWindow(window);
}

// A title given to template_create replaces the template's, with its brace token expanded first.
TEST_F(Templates, CreateSetsTheTitleWithItsTokensExpanded) {
  HWND window = nullptr;
  ASSERT_EQ(template_create(3, "{ABOUT}", nullptr, &window), nullptr);
  char text[64] = "";
  GetWindowTextA(window, text, sizeof text);
  EXPECT_STREQ(text, "About Zarir");
  DestroyWindow(window);

  // Failing creation still writes nullptr to the out window.
  EXPECT_NE(template_create(999, "never set", nullptr, &window), nullptr);
  EXPECT_EQ(window, nullptr);
}

}  // namespace
