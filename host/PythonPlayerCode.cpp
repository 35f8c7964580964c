// A Python player as zuviran-python-host runs it: a file NAME.py defining
// get_action(view, has_food, memory), and optionally get_name() and
// get_note(view, has_food, memory, action), run by the system's CPython 3.11 embedded in
// an isolated interpreter. The module zuviran offers the header's records with Python
// names. What C gets as a fault, Python gets as an exception: it fails the call, its
// type and message are the call's detail and its traceback goes to the player's output.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/PlayerCode.h"

namespace zv::host {

namespace {

// Where the interpreter finds its modules, after the player's own folder: the standard
// library, its extension modules and the system's and the administrator's packages.
const char* const kPythonFolders[] = {"/usr/lib/python3.11", "/usr/lib/python3.11/lib-dynload",
                                      "/usr/local/lib/python3.11/dist-packages",
                                      "/usr/lib/python3/dist-packages"};

// Numerical libraries start a thread per processor unless told otherwise.
const char* const kThreadPoolVariables[] = {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS",
                                            "MKL_NUM_THREADS", "NUMEXPR_NUM_THREADS",
                                            "VECLIB_MAXIMUM_THREADS"};

// Run once the interpreter is up: loads the player's file as a module, and reads the
// sources of the player's modules into linecache for good (a missing mtime keeps
// checkcache from looking at the file again), since no file can be opened in a call and
// a traceback must still show the player's lines. ast is imported for the traceback's
// carets, which would import it on the first traceback. Past the output file's limit a
// write fails; as for a library, what is printed then is lost and the call goes on.
const char* const kBootstrap = R"(
import ast, importlib.util, linecache, sys, traceback, zuviran

class CappedOutput:
    def __init__(self, stream):
        self._stream = stream
    def write(self, text):
        try:
            return self._stream.write(text)
        except OSError:
            return len(text)
    def flush(self):
        try:
            self._stream.flush()
        except OSError:
            pass
    def __getattr__(self, name):
        return getattr(self._stream, name)

sys.stdout, sys.stderr = CappedOutput(sys.stdout), CappedOutput(sys.stderr)

def load(path, name):
    if name in sys.modules:
        name = '__player__'
    where = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(where)
    sys.modules[name] = module
    where.loader.exec_module(module)
    return module

def keep_sources(folder):
    prefix = folder.rstrip('/') + '/'
    for module in list(sys.modules.values()):
        name = getattr(module, '__file__', None)
        if isinstance(name, str) and name.startswith(prefix) and linecache.getlines(name):
            size, _, lines, full = linecache.cache[name]
            linecache.cache[name] = (size, None, lines, full)
    try:
        (lambda: 1 // 0)()
    except ZeroDivisionError as error:
        traceback.format_exception(error)
)";

// zuviran.Cell: one cell of an ant's view, its fields read-only.
struct TCellObject {
  PyObject_HEAD TCellView Cell;
};

#define ZV_CELL_FIELD(Name, Type, Field, Doc) \
  { Name, Type, offsetof(TCellObject, Cell) + offsetof(TCellView, Field), READONLY, Doc }

PyMemberDef kCellMembers[] = {
    ZV_CELL_FIELD("own_ant", T_BOOL, OwnAnt, "an ant of the viewer's hill other than itself"),
    ZV_CELL_FIELD("enemy_ant", T_BOOL, EnemyAnt, "an ant of another hill"),
    ZV_CELL_FIELD("own_hill", T_BOOL, OwnHill, "the viewer's own hill"),
    ZV_CELL_FIELD("enemy_hill", T_BOOL, EnemyHill, "another player's hill"),
    ZV_CELL_FIELD("food", T_BOOL, Food, "the cell holds food"),
    ZV_CELL_FIELD("outside", T_BOOL, Outside, "the cell lies outside the map"),
    ZV_CELL_FIELD("smell", T_INT, SmellValue, "the value of the cell's smell mark"),
    ZV_CELL_FIELD("intensity", T_INT, SmellIntensity, "the mark's strength this turn, 0 to 100"),
    {nullptr, 0, 0, 0, nullptr}};

#undef ZV_CELL_FIELD

PyObject* CellRepr(PyObject* Self) {
  const TCellView& Cell = reinterpret_cast<TCellObject*>(Self)->Cell;
  auto Flag = [](uint8_t Value) { return Value != 0 ? "True" : "False"; };
  return PyUnicode_FromFormat(
      "Cell(own_ant=%s, enemy_ant=%s, own_hill=%s, enemy_hill=%s, food=%s, outside=%s, "
      "smell=%d, intensity=%d)",
      Flag(Cell.OwnAnt), Flag(Cell.EnemyAnt), Flag(Cell.OwnHill), Flag(Cell.EnemyHill),
      Flag(Cell.Food), Flag(Cell.Outside), Cell.SmellValue, Cell.SmellIntensity);
}

PyType_Slot kCellSlots[] = {{Py_tp_members, kCellMembers},
                            {Py_tp_repr, reinterpret_cast<void*>(CellRepr)},
                            {Py_tp_doc, const_cast<char*>("One cell of an ant's 3 by 3 view.")},
                            {0, nullptr}};
PyType_Spec kCellSpec = {"zuviran.Cell", sizeof(TCellObject), 0, Py_TPFLAGS_DEFAULT, kCellSlots};

// zuviran.View: an ant's 3 by 3 view, a copy of its own; view[dx, dy] is a Cell.
struct TViewObject {
  PyObject_HEAD TAntView View;
};

PyTypeObject* CellType = nullptr;
PyTypeObject* ViewType = nullptr;

// A coordinate of view[dx, dy]: -1, 0 or 1; -2 with an exception set otherwise.
long ViewCoordinate(PyObject* Value) {
  if (!PyLong_Check(Value) || PyBool_Check(Value)) {
    PyErr_SetString(PyExc_TypeError, "view[dx, dy]: dx и dy — целые числа от -1 до 1");
    return -2;
  }
  // An int too large for a long is out of range too, with no OverflowError left pending.
  int Overflow = 0;
  const long Result = PyLong_AsLongAndOverflow(Value, &Overflow);
  if (Overflow != 0 || Result < -1 || Result > 1) {
    PyErr_Clear();
    PyErr_SetString(PyExc_IndexError, "view[dx, dy]: dx и dy — от -1 до 1");
    return -2;
  }
  return Result;
}

PyObject* ViewItem(PyObject* Self, PyObject* Key) {
  if (!PyTuple_Check(Key) || PyTuple_GET_SIZE(Key) != 2) {
    PyErr_SetString(PyExc_TypeError, "view[dx, dy]: нужны два числа, dx и dy");
    return nullptr;
  }
  const long Dx = ViewCoordinate(PyTuple_GET_ITEM(Key, 0));
  if (Dx == -2) return nullptr;
  const long Dy = ViewCoordinate(PyTuple_GET_ITEM(Key, 1));
  if (Dy == -2) return nullptr;
  TCellObject* Cell = PyObject_New(TCellObject, CellType);
  if (Cell == nullptr) return nullptr;
  Cell->Cell = reinterpret_cast<TViewObject*>(Self)->View.Cells[ZV_CELL(Dx, Dy)];
  return reinterpret_cast<PyObject*>(Cell);
}

PyType_Slot kViewSlots[] = {
    {Py_mp_subscript, reinterpret_cast<void*>(ViewItem)},
    {Py_tp_doc, const_cast<char*>("An ant's 3 by 3 view: view[dx, dy], dx and dy in -1..1.")},
    {0, nullptr}};
PyType_Spec kViewSpec = {"zuviran.View", sizeof(TViewObject), 0, Py_TPFLAGS_DEFAULT, kViewSlots};

PyObject* NewView(const TAntView& View) {
  TViewObject* Object = PyObject_New(TViewObject, ViewType);
  if (Object != nullptr) Object->View = View;
  return reinterpret_cast<PyObject*>(Object);
}

PyModuleDef kModule = {PyModuleDef_HEAD_INIT,
                       "zuviran",
                       "What a Zuviran player gets: the action codes, the note colours and the "
                       "types of an ant's view.",
                       -1,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr};

PyObject* InitModule() {
  PyObject* Module = PyModule_Create(&kModule);
  if (Module == nullptr) return nullptr;
  const struct {
    const char* Name;
    long Value;
  } kConstants[] = {{"MOVE_UP", ZV_MOVE_UP},
                    {"MOVE_LEFT", ZV_MOVE_LEFT},
                    {"MOVE_DOWN", ZV_MOVE_DOWN},
                    {"MOVE_RIGHT", ZV_MOVE_RIGHT},
                    {"BITE_UP", ZV_BITE_UP},
                    {"BITE_LEFT", ZV_BITE_LEFT},
                    {"BITE_DOWN", ZV_BITE_DOWN},
                    {"BITE_RIGHT", ZV_BITE_RIGHT},
                    {"GET", ZV_GET},
                    {"PUT", ZV_PUT},
                    {"NOTE_COLONY", ZV_NOTE_COLONY},
                    {"NOTE_RED", ZV_NOTE_RED},
                    {"NOTE_GREEN", ZV_NOTE_GREEN},
                    {"NOTE_BLUE", ZV_NOTE_BLUE},
                    {"NOTE_YELLOW", ZV_NOTE_YELLOW},
                    {"NOTE_BLACK", ZV_NOTE_BLACK},
                    {"NOTE_WHITE", ZV_NOTE_WHITE},
                    {"NOTE_TEXT_MAX", ZV_NOTE_TEXT_MAX}};
  for (const auto& Constant : kConstants) {
    if (PyModule_AddIntConstant(Module, Constant.Name, Constant.Value) != 0) {
      Py_DECREF(Module);
      return nullptr;
    }
  }
  CellType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&kCellSpec));
  ViewType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&kViewSpec));
  if (CellType == nullptr || ViewType == nullptr || PyModule_AddType(Module, CellType) != 0 ||
      PyModule_AddType(Module, ViewType) != 0) {
    Py_DECREF(Module);
    return nullptr;
  }
  return Module;
}

// Ends the memoryview a call got, keeping any exception pending. A plain release would
// leave slices of it (memory[0:4]) usable after the call, and it refuses while a buffer
// of it is held: marking the shared buffer released makes every view of the ant's
// memory raise on use, as a released memoryview does.
void ReleaseMemory(PyObject* Memory) {
  if (Memory == nullptr) return;
  PyObject *Type, *Value, *Trace;
  PyErr_Fetch(&Type, &Value, &Trace);
  auto* View = reinterpret_cast<PyMemoryViewObject*>(Memory);
  if (View->exports == 0) {
    static PyObject* const kRelease = PyUnicode_InternFromString("release");
    PyObject* Result = PyObject_CallMethodNoArgs(Memory, kRelease);
    if (Result == nullptr) PyErr_Clear();
    Py_XDECREF(Result);
  } else {
    View->flags |= _Py_MEMORYVIEW_RELEASED;
  }
  View->mbuf->flags |= _Py_MANAGED_BUFFER_RELEASED;
  PyErr_Restore(Type, Value, Trace);
}

// str(Object), or Fallback when that fails; cut to Limit bytes.
std::string TextOf(PyObject* Object, PyObject* (*Convert)(PyObject*), const char* Fallback,
                   size_t Limit = kTextSize) {
  std::string Result = Fallback;
  if (PyObject* Text = Convert(Object)) {
    Py_ssize_t Size = 0;
    if (const char* Bytes = PyUnicode_AsUTF8AndSize(Text, &Size)) {
      Result.assign(Bytes, static_cast<size_t>(Size));
    }
    Py_DECREF(Text);
  }
  PyErr_Clear();
  if (Result.size() > Limit) Result.resize(Limit);
  return Result;
}

class TPythonPlayerCode : public IPlayerCode {
 public:
  std::vector<std::string> ReadFolders() const override {
    return {std::begin(kPythonFolders), std::end(kPythonFolders)};
  }
  bool Load(const char* File, THello& Hello) override;
  TCallStatus Action(TAntView* View, int32_t HasFood, TAntMemory* Memory, TAntAction* Action,
                     char* Detail) override;
  TNoteStatus Note(TAntView* View, int32_t HasFood, TAntMemory* Memory, TAntAction* Action,
                   TAntNote* Note, char* Detail) override;

 private:
  bool StartInterpreter(const std::string& Folder, std::string& Error);
  // The pending exception as "Type: message" (its traceback printed to the player's
  // output first); clears it.
  std::string TakeError();

  PyObject* Bootstrap_ = nullptr;       // the globals of kBootstrap
  PyObject* PrintException_ = nullptr;  // traceback.print_exception
  PyObject* GetAction_ = nullptr;
  PyObject* GetNote_ = nullptr;  // none: the player gives no notes
};

bool TPythonPlayerCode::StartInterpreter(const std::string& Folder, std::string& Error) {
  PyPreConfig Pre;
  PyPreConfig_InitIsolatedConfig(&Pre);
  Pre.utf8_mode = 1;
  PyStatus Status = Py_PreInitialize(&Pre);
  if (PyStatus_Exception(Status)) {
    Error = Status.err_msg != nullptr ? Status.err_msg : "Py_PreInitialize";
    return false;
  }
  PyConfig Config;
  // Isolated: no user site, no PYTHON* variables, no current folder on the path.
  PyConfig_InitIsolatedConfig(&Config);
  Config.site_import = 0;
  Config.write_bytecode = 0;
  // A fixed seed: a set of strings iterates alike in every run, so reruns agree.
  Config.use_hash_seed = 1;
  Config.hash_seed = 0;
  // What a call printed is in the file before the call ends, whatever ends it.
  Config.buffered_stdio = 0;
  Config.install_signal_handlers = 0;
  Config.module_search_paths_set = 1;
  Status = PyConfig_SetBytesString(&Config, &Config.home, "/usr");
  std::vector<std::string> Paths = {Folder};
  Paths.insert(Paths.end(), std::begin(kPythonFolders), std::end(kPythonFolders));
  for (const std::string& Path : Paths) {
    if (PyStatus_Exception(Status)) break;
    wchar_t* Wide = Py_DecodeLocale(Path.c_str(), nullptr);
    if (Wide == nullptr) {
      Error = "Py_DecodeLocale: " + Path;
      PyConfig_Clear(&Config);
      return false;
    }
    Status = PyWideStringList_Append(&Config.module_search_paths, Wide);
    PyMem_RawFree(Wide);
  }
  if (!PyStatus_Exception(Status)) Status = Py_InitializeFromConfig(&Config);
  PyConfig_Clear(&Config);
  if (PyStatus_Exception(Status)) {
    Error = Status.err_msg != nullptr ? Status.err_msg : "Py_InitializeFromConfig";
    return false;
  }
  return true;
}

std::string TPythonPlayerCode::TakeError() {
  PyObject *Type, *Value, *Trace;
  PyErr_Fetch(&Type, &Value, &Trace);
  PyErr_NormalizeException(&Type, &Value, &Trace);
  if (Value == nullptr) return "неизвестная ошибка Python";
  if (Trace != nullptr) PyException_SetTraceback(Value, Trace);
  std::string Text = "Exception";
  if (PyObject* Name = PyObject_GetAttrString(Type, "__name__")) {
    Text = TextOf(Name, PyObject_Str, "Exception");
    Py_DECREF(Name);
  }
  PyErr_Clear();
  const std::string Message = TextOf(Value, PyObject_Str, "");
  if (!Message.empty()) Text += ": " + Message;
  if (PrintException_ != nullptr) {
    PyObject* Printed = PyObject_CallOneArg(PrintException_, Value);
    if (Printed == nullptr) PyErr_Clear();
    Py_XDECREF(Printed);
  }
  Py_XDECREF(Type);
  Py_XDECREF(Value);
  Py_XDECREF(Trace);
  return Text;
}

bool TPythonPlayerCode::Load(const char* File, THello& Hello) {
  // The program stops its players itself; a Ctrl+C at the terminal is not the player's.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  for (const char* Variable : kThreadPoolVariables) setenv(Variable, "1", 1);
  const std::string Path = File;
  const size_t Slash = Path.find_last_of('/');
  const std::string Folder = Slash == std::string::npos ? "." : Path.substr(0, Slash);
  std::string Base = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  if (Base.size() > 3 && Base.compare(Base.size() - 3, 3, ".py") == 0) Base.resize(Base.size() - 3);

  auto Fail = [&](TLoadStatus Status, const std::string& Text) {
    Hello.Status = static_cast<uint32_t>(Status);
    CopyText(Hello.Text, kTextSize, Text.c_str());
    return false;
  };
  if (PyImport_AppendInittab("zuviran", InitModule) != 0) {
    return Fail(TLoadStatus::LoadFailed, "PyImport_AppendInittab");
  }
  std::string Error;
  if (!StartInterpreter(Folder, Error)) {
    return Fail(TLoadStatus::LoadFailed, "Не удалось запустить Python: " + Error);
  }
  Bootstrap_ = PyDict_New();
  if (Bootstrap_ == nullptr ||
      PyDict_SetItemString(Bootstrap_, "__builtins__", PyEval_GetBuiltins()) != 0) {
    return Fail(TLoadStatus::LoadFailed, TakeError());
  }
  PyObject* Ran = PyRun_String(kBootstrap, Py_file_input, Bootstrap_, Bootstrap_);
  if (Ran == nullptr) return Fail(TLoadStatus::LoadFailed, TakeError());
  Py_DECREF(Ran);
  if (PyObject* Traceback = PyImport_ImportModule("traceback")) {
    PrintException_ = PyObject_GetAttrString(Traceback, "print_exception");
    Py_DECREF(Traceback);
  }
  if (PrintException_ == nullptr) return Fail(TLoadStatus::LoadFailed, TakeError());

  PyObject* Module = PyObject_CallFunction(PyDict_GetItemString(Bootstrap_, "load"), "ss",
                                           Path.c_str(), Base.c_str());
  if (Module == nullptr) return Fail(TLoadStatus::LoadFailed, TakeError());
  auto Function = [&](const char* Name) -> PyObject* {
    PyObject* Found = PyObject_GetAttrString(Module, Name);
    if (Found != nullptr && PyCallable_Check(Found)) return Found;
    Py_XDECREF(Found);
    PyErr_Clear();
    return nullptr;
  };
  GetAction_ = Function("get_action");
  GetNote_ = Function("get_note");
  PyObject* GetName = Function("get_name");
  Py_DECREF(Module);

  std::string Name = Base;
  if (GetName != nullptr) {
    PyObject* Given = PyObject_CallNoArgs(GetName);
    Py_DECREF(GetName);
    std::string Failure;
    if (Given == nullptr) {
      Failure = TakeError();
    } else if (!PyUnicode_Check(Given)) {
      Failure = "get_name вернула " + TextOf(Given, PyObject_Repr, "?", 100) + ": нужна строка";
    } else {
      Name = TextOf(Given, PyObject_Str, "");
    }
    Py_XDECREF(Given);
    if (!Failure.empty()) {
      Hello.Cause = static_cast<uint32_t>(TCallStatus::Exception);
      CopyText(Hello.Detail, kTextSize, Failure.c_str());
      return Fail(TLoadStatus::NameFailed, Failure);
    }
  }
  CopyText(Hello.Name, kNameSize, Name.c_str());
  Hello.HasNote = GetNote_ != nullptr ? 1 : 0;
  if (GetAction_ == nullptr) return Fail(TLoadStatus::NoFunction, "get_action");

  PyObject* Kept =
      PyObject_CallFunction(PyDict_GetItemString(Bootstrap_, "keep_sources"), "s", Folder.c_str());
  if (Kept == nullptr) return Fail(TLoadStatus::LoadFailed, TakeError());
  Py_DECREF(Kept);
  Hello.Status = static_cast<uint32_t>(TLoadStatus::Loaded);
  return true;
}

// Function(view, has_food, memory[, Last]): the view a copy of View, memory a memoryview
// of the ant's bytes (Access PyBUF_WRITE or PyBUF_READ) released when the call returns.
// The result, or nullptr with the exception pending.
PyObject* CallPlayer(PyObject* Function, const TAntView& View, int32_t HasFood, TAntMemory* Memory,
                     int Access, PyObject* Last) {
  PyObject* ViewObject = NewView(View);
  PyObject* MemoryObject =
      PyMemoryView_FromMemory(reinterpret_cast<char*>(Memory->Bytes), sizeof *Memory, Access);
  PyObject* Result = nullptr;
  if (ViewObject != nullptr && MemoryObject != nullptr) {
    PyObject* Arguments[] = {ViewObject, HasFood != 0 ? Py_True : Py_False, MemoryObject, Last};
    Result = PyObject_Vectorcall(Function, Arguments, Last != nullptr ? 4 : 3, nullptr);
  }
  ReleaseMemory(MemoryObject);
  Py_XDECREF(MemoryObject);
  Py_XDECREF(ViewObject);
  return Result;
}

// Value as an integer from Low to High (a bool is no integer here); false otherwise.
bool IntegerIn(PyObject* Value, long long Low, long long High, long long& Out) {
  if (!PyLong_Check(Value) || PyBool_Check(Value)) return false;
  int Overflow = 0;
  Out = PyLong_AsLongLongAndOverflow(Value, &Overflow);
  if (Overflow != 0 || (Out == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return false;
  }
  return Out >= Low && Out <= High;
}

TCallStatus TPythonPlayerCode::Action(TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                      TAntAction* Action, char* Detail) {
  PyObject* Result = CallPlayer(GetAction_, *View, HasFood, Memory, PyBUF_WRITE, nullptr);
  if (Result == nullptr) {
    CopyText(Detail, kTextSize, TakeError().c_str());
    return TCallStatus::Exception;
  }
  PyObject* Code = Result;
  PyObject* Smell = nullptr;
  if (PyTuple_Check(Result) && PyTuple_GET_SIZE(Result) == 2) {
    Code = PyTuple_GET_ITEM(Result, 0);
    Smell = PyTuple_GET_ITEM(Result, 1);
  }
  long long CodeValue = 0, SmellValue = 0;
  std::string Failure;
  if (!IntegerIn(Code, 0, 255, CodeValue)) {
    Failure = ": код действия — целое число от 0 до 255, или пара (код, запах)";
  } else if (Smell != nullptr && !IntegerIn(Smell, INT32_MIN, INT32_MAX, SmellValue)) {
    Failure = ": запах — целое число от -2147483648 до 2147483647";
  }
  TCallStatus Status = TCallStatus::Done;
  if (Failure.empty()) {
    Action->Action = static_cast<uint8_t>(CodeValue);
    if (Smell != nullptr) {
      Action->PutSmell = 1;
      Action->SmellValue = static_cast<int32_t>(SmellValue);
    }
  } else {
    Status = TCallStatus::Exception;
    const std::string Text =
        "get_action вернула " + TextOf(Result, PyObject_Repr, "?", 100) + Failure;
    CopyText(Detail, kTextSize, Text.c_str());
  }
  Py_DECREF(Result);
  return Status;
}

TNoteStatus TPythonPlayerCode::Note(TAntView* View, int32_t HasFood, TAntMemory* Memory,
                                    TAntAction* Action, TAntNote* Note, char* Detail) {
  PyObject* ActionObject = PyLong_FromLong(Action->Action);
  PyObject* Result = ActionObject != nullptr
                         ? CallPlayer(GetNote_, *View, HasFood, Memory, PyBUF_READ, ActionObject)
                         : nullptr;
  Py_XDECREF(ActionObject);
  if (Result == nullptr) {
    CopyText(Detail, kTextSize, TakeError().c_str());
    return TNoteStatus::Exception;
  }
  PyObject* Text = Result;
  long long Dx = 0, Dy = 0, Colour = 0;
  bool Sound = true;
  const bool Marked = PyTuple_Check(Result) && PyTuple_GET_SIZE(Result) == 4;
  if (Marked) {
    Text = PyTuple_GET_ITEM(Result, 0);
    Sound = IntegerIn(PyTuple_GET_ITEM(Result, 1), INT32_MIN, INT32_MAX, Dx) &&
            IntegerIn(PyTuple_GET_ITEM(Result, 2), INT32_MIN, INT32_MAX, Dy) &&
            IntegerIn(PyTuple_GET_ITEM(Result, 3), 0, 255, Colour);
  }
  Py_ssize_t Size = 0;
  const char* Bytes = nullptr;
  if (Sound && Text != Py_None) {
    Bytes = PyUnicode_Check(Text) ? PyUnicode_AsUTF8AndSize(Text, &Size) : nullptr;
    if (Bytes == nullptr) {
      PyErr_Clear();
      Sound = false;
    }
  }
  TNoteStatus Status = TNoteStatus::Done;
  if (!Sound || (Marked && Text == Py_None)) {
    Status = TNoteStatus::Exception;
    const std::string Failure = "get_note вернула " + TextOf(Result, PyObject_Repr, "?", 100) +
                                ": нужны None, строка или (строка, dx, dy, цвет)";
    CopyText(Detail, kTextSize, Failure.c_str());
  } else {
    // The engine cuts the text to the note's length without splitting a character.
    if (Bytes != nullptr) {
      std::memcpy(Note->Text, Bytes, std::min(static_cast<size_t>(Size), sizeof Note->Text));
    }
    if (Marked) {
      Note->Mark = 1;
      Note->Dx = static_cast<int32_t>(Dx);
      Note->Dy = static_cast<int32_t>(Dy);
      Note->Colour = static_cast<uint8_t>(Colour);
    }
  }
  Py_DECREF(Result);
  return Status;
}

}  // namespace

std::unique_ptr<IPlayerCode> MakePlayerCode() {
  return std::make_unique<TPythonPlayerCode>();
}

}  // namespace zv::host
