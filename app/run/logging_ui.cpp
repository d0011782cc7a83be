#include "app/run/logging_ui.h"

namespace app {

// Written before it is shown: a box waits for the user, and the log says what it waits for.
void LoggingUi::ShowUserMessage(const std::string& text) {
  log_.Add(text);
  shown_.ShowUserMessage(text);
}

void LoggingUi::SetStatusText(const std::string& text) {
  log_.Add(text);
  shown_.SetStatusText(text);
}

void LoggingUi::SetBusyCursor(bool busy) { shown_.SetBusyCursor(busy); }

void LoggingUi::EndProgram() { shown_.EndProgram(); }

}  // namespace app
