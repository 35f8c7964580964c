// Fuzz target for the settings file: any bytes as zuviran.ini, read through TSettings (on
// the toolkit's ini parser, Qt Core only) key by key as the program reads them. No read
// raises or crashes; a ranged number is in its range or its default.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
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

struct TRanged {
  const char* Section;
  const char* Key;
  int32_t Default, Min, Max;
};
constexpr TRanged kRanged[] = {
    {"settings", "mapSize", 31, 3, 99},    {"settings", "antsPerHill", 20, 1, 50},
    {"settings", "duration", 400, 1, 10000}, {"visualization", "cellSize", 8, 2, 32},
    {"visualization", "delay", 10, 5, 2000},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // A file of its own each time: the toolkit caches what it has read of a file by its
  // name and time stamp.
  static int Serial = 0;
  const QString Path = QDir::temp().filePath(
      QString("zuviran-fuzz-%1-%2.ini").arg(::getpid()).arg(++Serial));
  {
    QFile File(Path);
    Check(File.open(QIODevice::WriteOnly), "the fuzzer cannot write its file");
    File.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size));
  }
  {
    const zv::TSettings Settings(Path);
    for (const TRanged& r : kRanged) {
      const int32_t Value = Settings.ReadInteger(r.Section, r.Key, r.Default, r.Min, r.Max);
      Check(Value == r.Default || (Value >= r.Min && Value <= r.Max), "a ranged number out of range");
      const int32_t Plain = Settings.ReadInteger(r.Section, r.Key, r.Default);
      Check((Plain >= r.Min && Plain <= r.Max) ? Value == Plain : Value == r.Default,
            "the ranged read disagrees with the plain one");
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
