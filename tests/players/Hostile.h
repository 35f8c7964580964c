/* What the hostile test players share: the folder they were loaded from (where the tests
 * put the files they look for), and the way they tell the test what an attempt of theirs
 * came to: a smell of value 1 when what the sandbox forbids worked, -1 when it failed.
 * A player built with HOSTILE_FROM_CONSTRUCTOR makes its attempt while its library loads
 * and reports it on every call. */
#ifndef ZUVIRAN_HOSTILE_H
#define ZUVIRAN_HOSTILE_H

#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "ZuviranPlayer.h"

static const char HostileAnchor = 0;

/* The player's folder followed by "/" and Name. */
__attribute__((unused)) static void HostilePath(char* Out, size_t Size, const char* Name) {
  Dl_info Info;
  const char* Slash;
  size_t Length = 0;
  memset(&Info, 0, sizeof(Info));
  if (dladdr(&HostileAnchor, &Info) != 0 && Info.dli_fname != NULL) {
    Slash = strrchr(Info.dli_fname, '/');
    if (Slash != NULL) Length = (size_t)(Slash - Info.dli_fname);
  }
  snprintf(Out, Size, "%.*s/%s", (int)Length, Info.dli_fname != NULL ? Info.dli_fname : "", Name);
}

static void HostileReport(TAntAction* Action, int Worked) {
  Action->PutSmell = 1;
  Action->SmellValue = Worked ? 1 : -1;
}

/* The attempt of the player: returns 1 when it worked. */
static int HostileAttempt(void);

#ifdef HOSTILE_FROM_CONSTRUCTOR
static int HostileOutcome;
__attribute__((constructor)) static void HostileLoad(void) {
  HostileOutcome = HostileAttempt();
}
#define HOSTILE_OUTCOME() HostileOutcome
#define HOSTILE_NAME(Name) "ctor " Name
#else
#define HOSTILE_OUTCOME() HostileAttempt()
#define HOSTILE_NAME(Name) Name
#endif

#define HOSTILE_PLAYER(Name)                                                        \
  const char* ZV_CALL GetName(void) {                                               \
    return HOSTILE_NAME(Name);                                                      \
  }                                                                                 \
  void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory, \
                         TAntAction* Action) {                                      \
    (void)View;                                                                     \
    (void)HasFood;                                                                  \
    (void)Memory;                                                                   \
    HostileReport(Action, HOSTILE_OUTCOME());                                       \
  }

#endif
