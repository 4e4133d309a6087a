/*
 * Ends a run that cannot go on; the page is abandoned first because Halt does not come back to do
 * it.
 */
#include "vitrine/listing.h"

#include "lib/support/support.h"

void FatalError(ListingRun& run, const Str255& reason) {
  run.page.Abandon();
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(GuruHeadline("Fatal Error, Vitrine Aborted!").view());
  platform::ConsoleWriteLine("");
  platform::ConsoleWrite("Reason: ");
  platform::ConsoleWrite(reason.view());
  platform::ConsoleAlert();
  platform::ConsoleWriteLine("");
  Halt(1);
}
