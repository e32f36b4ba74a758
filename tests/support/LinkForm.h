#pragma once
// Tests built against both programs' link carry the form in their names, so that CTest can tell
// the two runs apart: FORM(VntrComms) is ZelflashVntrComms in the updater's build.
#ifdef LINK_ZELFLASH
#define FORM(name) Zelflash##name
#else
#define FORM(name) name
#endif
