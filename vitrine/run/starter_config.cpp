/*
 * Writes the built-in starter configuration to a new file in a folder, never over an existing one,
 * and tells the outcome both on the console and as the exit code.
 */
#include "vitrine/run/starter_config.h"

#include <cerrno>
#include <string>

#include "generated/starter_config.h"
#include "lib/platform/console.h"
#include "vitrine/exit_codes.h"
#include "vitrine/run/run_report.h"

namespace {

// The path of `name` in `folder` for a person to read.
std::string Shown(const platform::Folder& folder, std::string_view name) {
  std::string path = folder.DisplayPath();
  if (path.empty()) return std::string(name);
  if (!path.ends_with("/")) path += "/";
  return path + std::string(name);
}

}  // namespace

int WriteStarterConfig(const platform::Folder& folder, std::string_view name) {
  const std::string shown = Shown(folder, name);
  std::string text;
  // The extra sixteenth leaves room for the added carriage returns when lines average sixteen
  // characters or more; with shorter lines the string simply grows.
  text.reserve(kStarterConfig.size() + kStarterConfig.size() / 16);
  for (char c : kStarterConfig) {
    if (c == '\n') text += '\r';
    text += c;
  }
  int error = 0;
  platform::File file = folder.CreateNew(name, &error);
  if (!file.IsOpen()) {
    if (error == EEXIST) {
      TellError("vitrine: " + shown + " exists already; it is left as it is");
    } else {
      TellError("vitrine: can not create " + shown + " (" + platform::ErrorText(error) + ")");
    }
    return kExitFailed;
  }
  error = file.Write(text.data(), text.size());
  // Each step runs only if the one before succeeded, so `error` keeps the first failure. Close is
  // checked too, since a write error may surface only there.
  if (error == 0) error = file.Sync();
  if (error == 0) error = file.Close();
  if (error != 0) {
    // Half a configuration would be read as a whole one.
    folder.Remove(name);
    TellError("vitrine: can not write " + shown + " (" + platform::ErrorText(error) + ")");
    return kExitFailed;
  }
  TellLine("Written: " + shown + " (change its values to fit, then run vitrine)");
  return kExitDone;
}
