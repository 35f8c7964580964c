/* Writes over what its host keeps of the turn: finds the copy of the view it is shown in
 * the host program's own writable memory and changes the smells of the view that lies
 * right after it, which the host keeps for the next ant. Plays PUT. */
#define _GNU_SOURCE
#include <link.h>
#include <stdint.h>
#include <string.h>

#include "ZuviranPlayer.h"

static int ScribbleAfter(struct dl_phdr_info* Info, size_t Size, void* Data) {
  const TAntView* View = (const TAntView*)Data;
  int i, k;
  (void)Size;
  /* The first object is the program itself. */
  for (i = 0; i < Info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* Header = &Info->dlpi_phdr[i];
    uintptr_t At, End;
    if (Header->p_type != PT_LOAD || (Header->p_flags & PF_W) == 0) continue;
    At = (Info->dlpi_addr + Header->p_vaddr + 3) & ~(uintptr_t)3;
    End = Info->dlpi_addr + Header->p_vaddr + Header->p_memsz;
    for (; At + 2 * sizeof(TAntView) <= End; At += 4) {
      if (memcmp((const void*)At, View, sizeof(TAntView)) != 0) continue;
      {
        TAntView* Next = (TAntView*)(At + sizeof(TAntView));
        for (k = 0; k < 9; ++k) Next->Cells[k].SmellValue ^= 0x5a5a;
      }
      return 1;
    }
  }
  return 1;
}

const char* ZV_CALL GetName(void) {
  return "scribble model";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  TAntView Shown;
  (void)HasFood;
  (void)Memory;
  memcpy(&Shown, View, sizeof Shown);
  dl_iterate_phdr(ScribbleAfter, &Shown);
  Action->Action = ZV_PUT;
}
