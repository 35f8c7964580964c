/* A player whose ants stay where they are born and count their calls in their memory;
 * after its n-th call an ant gives the note of case n below, so a test knows exactly
 * what each note was. Built several ways from this file: noter (the notes below),
 * noter_silent (no GetNote at all), noter_faults (a GetNote that always faults), and
 * three whose GetNote, at each ant's third call only, ends its process or never
 * returns: noter_aborts (abort), noter_exits (_exit(7)) and noter_hangs (sleeps). All
 * of them play the very same moves. */
#define _POSIX_C_SOURCE 199309L
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "ZuviranPlayer.h"

const char* ZV_CALL GetName(void) {
  return "Заметки";
}

void ZV_CALL GetAction(const TAntView* View, int32_t HasFood, TAntMemory* Memory,
                       TAntAction* Action) {
  (void)View;
  (void)HasFood;
  Memory->Ints[0] += 1;
  /* Every third call leaves a smell, so the log has more than puts in it. */
  if (Memory->Ints[0] % 3 == 0) {
    Action->PutSmell = 1;
    Action->SmellValue = Memory->Ints[0];
  }
}

#if defined(NOTER_FAULTS)
void ZV_CALL GetNote(const TAntView* View, int32_t HasFood, const TAntMemory* Memory,
                     const TAntAction* Action, TAntNote* Note) {
  (void)View;
  (void)HasFood;
  (void)Memory;
  (void)Action;
  (void)Note;
  *(volatile int*)0 = 1;
}
#elif !defined(NOTER_SILENT)
static void Fill(TAntNote* Note, char Byte, size_t Count, const char* Tail) {
  memset(Note->Text, Byte, Count);
  strcpy(Note->Text + Count, Tail);
}

void ZV_CALL GetNote(const TAntView* View, int32_t HasFood, const TAntMemory* Memory,
                     const TAntAction* Action, TAntNote* Note) {
  const int32_t Call = Memory->Ints[0];
  (void)View;
  (void)HasFood;
#if defined(NOTER_ABORTS)
  if (Call == 3) abort();
#elif defined(NOTER_EXITS)
  if (Call == 3) _exit(7);
#elif defined(NOTER_HANGS)
  if (Call == 3) {
    struct timespec Hour = {3600, 0};
    for (;;) nanosleep(&Hour, 0);
  }
#endif
  /* The memory and the action are copies: writing over them changes nothing. */
  ((TAntMemory*)Memory)->Ints[0] = 1000;
  ((TAntAction*)Action)->Action = ZV_MOVE_RIGHT;
  switch (Call) {
    case 1: /* a text, a mark beside the ant, a colour */
      strcpy(Note->Text, "привет");
      Note->Mark = 1;
      Note->Dx = 1;
      Note->Dy = 1;
      Note->Colour = ZV_NOTE_RED;
      break;
    case 2: /* 58 bytes and a two-byte letter: 60 bytes, kept whole */
      Fill(Note, 'a', 58, "ж");
      break;
    case 3: /* 59 bytes and a two-byte letter: the letter does not fit */
      Fill(Note, 'b', 59, "ж");
      break;
    case 4: /* a mark off the map: dropped, the text stays */
      strcpy(Note->Text, "край");
      Note->Mark = 1;
      Note->Dx = -1000;
      break;
    case 5: /* no such colour: the note is lost */
      strcpy(Note->Text, "цвет");
      Note->Colour = 200;
      break;
    case 6: /* nothing written: no note */
      break;
    case 7: /* not UTF-8: the note is lost */
      strcpy(Note->Text, "\xff\xfe");
      break;
    case 8: /* the whole field without an end: cut at 60 bytes */
      memset(Note->Text, 'c', sizeof Note->Text);
      break;
    case 9: /* a mark on the ant's own cell, no text */
      Note->Mark = 1;
      Note->Colour = ZV_NOTE_BLUE;
      break;
    default:
      strcpy(Note->Text, "стою");
      break;
  }
}
#endif
