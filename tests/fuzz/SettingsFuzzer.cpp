// Fuzz target for the settings file: any bytes as zuviran.ini, read through TSettings (on
// the toolkit's ini parser, Qt Core only) key by key as the program reads them. No read
// raises or crashes, and a number is read the same whatever its default: a value is
// either a number or gives the default.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/Settings.h"

namespace {

void Check(bool Condition, const char* What) {
  if (!Condition) {
    std::fprintf(stderr, "finding: %s\n", What);
    std::abort();
  }
}

struct TNumber {
  const char* Section;
  const char* Key;
};
constexpr TNumber kNumbers[] = {
    {"settings", "mapSize"},       {"settings", "antsPerHill"}, {"settings", "duration"},
    {"visualization", "cellSize"}, {"visualization", "delay"},  {"players", "count"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // A file of its own each time: the toolkit caches what it has read of a file by its
  // name and time stamp.
  static int Serial = 0;
  const QString Path =
      QDir::temp().filePath(QString("zuviran-fuzz-%1-%2.ini").arg(::getpid()).arg(++Serial));
  {
    QFile File(Path);
    Check(File.open(QIODevice::WriteOnly), "the fuzzer cannot write its file");
    File.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size));
  }
  {
    const zv::TSettings Settings(Path);
    for (const TNumber& n : kNumbers) {
      const int32_t One = Settings.ReadInteger(n.Section, n.Key, INT32_MIN);
      const int32_t Other = Settings.ReadInteger(n.Section, n.Key, INT32_MAX);
      Check(One == Other || (One == INT32_MIN && Other == INT32_MAX),
            "a number read differently under another default");
    }
    if (Settings.SectionExists("players")) {
      const int32_t Count = Settings.ReadInteger("players", "count", 0);
      for (int32_t i = 0; i < 5 && i < Count; ++i)
        (void)Settings.ReadString("players", QString("player%1").arg(i), QString());
    }
  }
  QFile::remove(Path);
  return 0;
}
