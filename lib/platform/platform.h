// Every header of the platform layer at once; a module includes the ones it uses.
#ifndef LIB_PLATFORM_PLATFORM_H_
#define LIB_PLATFORM_PLATFORM_H_

#include "lib/platform/console.h"
#include "lib/platform/descriptor.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/keyboard.h"
#include "lib/platform/ownership.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"

#endif  // LIB_PLATFORM_PLATFORM_H_
