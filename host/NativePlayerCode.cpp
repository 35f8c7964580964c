// A player library as zuviran-player-host runs it: loaded with the system loader, its
// exports called under the fault guard, so a fault or an exception ends the call and the
// host goes on.
#include <dlfcn.h>

#include <cstring>

#include "base/ZuviranException.h"
#include "host/PlayerCode.h"
#include "sim/CallFailure.h"
#include "sim/FaultGuard.h"

namespace zv::host {

namespace {

// Runs Body under the fault guard: Done, or Fault or Exception with the reason in Detail
// (of kTextSize bytes). TStatus is TCallStatus or TNoteStatus.
template <typename TStatus, typename F>
TStatus Guarded(F&& Body, char* Detail) {
  try {
    TFaultGuard::Call(Body);
    return TStatus::Done;
  } catch (const ECallFailed& Error) {
    CopyText(Detail, kTextSize, Error.Detail().c_str());
    return Error.Cause() == TFailureCause::Fault ? TStatus::Fault : TStatus::Exception;
  } catch (const std::exception& Error) {
    CopyText(Detail, kTextSize, Error.what());
    return TStatus::Exception;
  }
}

class TNativePlayerCode : public IPlayerCode {
 public:
  bool Load(const char* Library, THello& Hello) override;
  TCallStatus Action(TAntView* View, int32_t HasFood, TAntMemory* Memory, TAntAction* Action,
                     char* Detail) override;
  TNoteStatus Note(TAntView* View, int32_t HasFood, TAntMemory* Memory, TAntAction* Action,
                   TAntNote* Note, char* Detail) override;

 private:
  TGetActionProc ActionProc_ = nullptr;
  TGetNoteProc NoteProc_ = nullptr;  // none: the library gives no notes
};

bool TNativePlayerCode::Load(const char* Library, THello& Hello) {
  void* Handle = nullptr;
  try {
    // A constructor of the library is player code: its faults are caught like a call's.
    TFaultGuard::Call([&] { Handle = dlopen(Library, RTLD_NOW | RTLD_LOCAL); });
  } catch (const std::exception& Error) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::LoadFailed);
    CopyText(Hello.Text, kTextSize, Error.what());
    return false;
  }
  if (Handle == nullptr) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::LoadFailed);
    const char* Reason = dlerror();
    CopyText(Hello.Text, kTextSize, Reason != nullptr ? Reason : "");
    return false;
  }
  const auto NameProc = reinterpret_cast<TGetNameProc>(dlsym(Handle, "GetName"));
  if (NameProc == nullptr) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NoFunction);
    CopyText(Hello.Text, kTextSize, "GetName");
    return false;
  }
  try {
    TFaultGuard::Call([&] {
      const char* Text = NameProc();
      CopyText(Hello.Name, kNameSize, Text != nullptr ? Text : "");
    });
  } catch (const ECallFailed& Error) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NameFailed);
    Hello.Cause = static_cast<uint32_t>(
        Error.Cause() == TFailureCause::Fault ? TCallStatus::Fault : TCallStatus::Exception);
    CopyText(Hello.Text, kTextSize, Error.what());
    CopyText(Hello.Detail, kTextSize, Error.Detail().c_str());
    return false;
  } catch (const std::exception& Error) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NameFailed);
    Hello.Cause = static_cast<uint32_t>(TCallStatus::Exception);
    CopyText(Hello.Text, kTextSize, Error.what());
    CopyText(Hello.Detail, kTextSize, Error.what());
    return false;
  }
  ActionProc_ = reinterpret_cast<TGetActionProc>(dlsym(Handle, "GetAction"));
  NoteProc_ = reinterpret_cast<TGetNoteProc>(dlsym(Handle, "GetNote"));
  Hello.HasNote = NoteProc_ != nullptr ? 1 : 0;
  if (ActionProc_ == nullptr) {
    Hello.Status = static_cast<uint32_t>(TLoadStatus::NoFunction);
    CopyText(Hello.Text, kTextSize, "GetAction");
    return false;
  }
  Hello.Status = static_cast<uint32_t>(TLoadStatus::Loaded);
  return true;
}

TCallStatus TNativePlayerCode::Action(TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                      TAntAction* Action, char* Detail) {
  return Guarded<TCallStatus>([&] { ActionProc_(View, HasFood, Memory, Action); }, Detail);
}

TNoteStatus TNativePlayerCode::Note(TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                    TAntAction* Action, TAntNote* Note, char* Detail) {
  return Guarded<TNoteStatus>([&] { NoteProc_(View, HasFood, Memory, Action, Note); }, Detail);
}

}  // namespace

std::unique_ptr<IPlayerCode> MakePlayerCode() {
  return std::make_unique<TNativePlayerCode>();
}

}  // namespace zv::host
