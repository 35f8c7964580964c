// The files one command reads and writes, checked before anything is written: an output
// in a place where it cannot be written, or that is the same file as one of the command's
// inputs or another of its outputs, is refused, so a command never destroys what it reads
// and never writes two things into one file.
#pragma once

#include <string>
#include <vector>

namespace zv {

// A file a command reads or writes, and what it is to the user: a noun phrase that reads
// the same after "записать" as alone ("лог партии", "модуль игрока", "рисунок").
struct TNamedFile {
  std::string Path;
  std::string What;
};

// A log that a command reads and every name its sidecar may have (TGameMeta::PathsFor),
// which an output must not overwrite either.
std::vector<TNamedFile> LogFiles(const std::string& LogPath);

// Whether A and B name one file: the same device and inode where both exist, else the
// same path once resolved (symbolic links followed, also one whose target does not exist
// yet).
bool IsSameFile(const std::string& A, const std::string& B);

// The first problem with Outputs (the files the command writes or removes, implicit ones
// included: a log's sidecar, the players' output files), as the Russian message the
// command prints before it exits with kExitBadInput; empty when there is none. Problems:
// an output that is a folder, or lies in a folder that does not exist or cannot be
// written; an output that is the same file as an input or as another output (both are
// named). An output that exists and is not a regular file (a device such as /dev/null)
// is taken as it is.
std::string OutputFilesProblem(const std::vector<TNamedFile>& Inputs,
                               const std::vector<TNamedFile>& Outputs);

}  // namespace zv
