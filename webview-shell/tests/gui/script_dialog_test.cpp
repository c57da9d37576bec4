// The page's alert(), confirm() and prompt() answered by the shell's own boxes, modal to the
// window, titled like it, with the program's labels; the test presses their buttons.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// Each call blocks the script until its box is answered, so the boxes come in a fixed order: two
// confirms, two prompts, then the alert. The report leaves only after the alert is answered, which
// is why a run that ends well has seen all five boxes.
constexpr const char* dialogs_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
setTimeout(() => {
  const answers = [confirm('Удалить сообщение?'), confirm('Ещё раз?'), prompt('Имя?', 'Боб'), prompt('Снова?', 'x')];
  alert('Готово');
  window.__QUELT_SHELL__.invoke('report', { answers });
}, 100);
</script></body></html>)HTML";

struct SeenBox {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  bool modal = false;
  bool over_main = false;
};

// Finds the visible message box that is not yet answered.
GtkMessageDialog* open_box() {
  // Stays null while no box is up. If several were visible, the last one in the list would win.
  GtkMessageDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  // Frees only the list cells; the windows in them belong to GTK.
  g_list_free(windows);
  return found;
}

// A message box is itself a GtkDialog, so leaving dialogs out keeps the box from being taken for
// the window below it.
GtkWindow* main_window() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    if (!GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
  }
  g_list_free(windows);
  return found;
}

SeenBox look_at(GtkMessageDialog* box) {
  SeenBox seen;
  // An untitled window gives a null title, from which a std::string must not be built.
  seen.title = gtk_window_get_title(GTK_WINDOW(box)) ? gtk_window_get_title(GTK_WINDOW(box)) : "";
  gchar* text = nullptr;
  // g_object_get hands out a fresh copy of the text, so it is freed once copied into the string.
  g_object_get(box, "text", &text, nullptr);
  seen.message = text ? text : "";
  g_free(text);
  // Cancel is asked for first, so the labels come out in this order however the box lays out its
  // buttons. A box with no Cancel, like the alert's, gives one label.
  for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
    if (button && GTK_IS_BUTTON(button)) seen.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
  }
  seen.modal = gtk_window_get_modal(GTK_WINDOW(box));
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(box));
  seen.over_main = parent != nullptr && parent == main_window();
  return seen;
}

// Each box in turn: OK, Cancel; for the prompts a typed name and OK, then Cancel; the alert's OK.
struct Answers {
  std::vector<SeenBox> seen;
  std::vector<gint> responses{GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK};
};

gboolean answer_next(gpointer data) {
  auto* answers = static_cast<Answers*>(data);
  GtkMessageDialog* box = open_box();
  // The source stays alive even after the fifth box, because the test removes it by its id and
  // that id must still exist then.
  if (!box || answers->seen.size() >= answers->responses.size()) return G_SOURCE_CONTINUE;
  // The box is read before it is answered, since the response may close it. Pushing first also
  // makes seen.size() the number of the current box, counted from 1.
  answers->seen.push_back(look_at(box));
  // The third box is the first prompt. Typing over its default 'Боб' shows that the page gets the
  // entry's text and not the default.
  if (answers->seen.size() == 3) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(box)));
    for (GList* item = children; item; item = item->next) {
      if (GTK_IS_ENTRY(item->data)) gtk_entry_set_text(GTK_ENTRY(item->data), "Алиса");
    }
    g_list_free(children);
  }
  // For the third box the size is 3, so responses[2], an OK, is sent.
  gtk_dialog_response(GTK_DIALOG(box), answers->responses[answers->seen.size() - 1]);
  return G_SOURCE_CONTINUE;
}

TEST(Window, AnswersThePageScriptDialogsWithItsOwnBoxes) {
  AppBuilder builder;
  auto config = testing::page_config({{"/index.html", dialogs_page}});
  config.windows[0].title = "Проба";
  config.script_dialog_labels = {"Да", "Отмена"};
  Answers answers;
  const guint poll = g_timeout_add(100, answer_next, &answers);
  auto run = testing::run_pages(builder, std::move(config));
  g_source_remove(poll);
  ASSERT_EQ(run.exit_code, 0) << run.error;
  // A cancelled prompt must give null, not its default 'x'.
  EXPECT_EQ(nlohmann::json::parse(run.report), nlohmann::json::parse(R"({"answers": [true, false, "Алиса", null]})"));

  // Fatal, because the loop below indexes messages by the same count.
  ASSERT_EQ(answers.seen.size(), 5u);
  const std::vector<std::string> messages{"Удалить сообщение?", "Ещё раз?", "Имя?", "Снова?", "Готово"};
  for (std::size_t i = 0; i < answers.seen.size(); ++i) {
    const SeenBox& box = answers.seen[i];
    EXPECT_EQ(box.message, messages[i]);
    EXPECT_EQ(box.title, "Проба") << box.message;
    EXPECT_TRUE(box.modal) << box.message;
    EXPECT_TRUE(box.over_main) << box.message;
    const std::vector<std::string> buttons = i == 4 ? std::vector<std::string>{"Да"} : std::vector<std::string>{"Отмена", "Да"};
    EXPECT_EQ(box.buttons, buttons) << box.message;
  }
}

}  // namespace
}  // namespace webview_shell
