// The C ABI over MyDorvak; no exception leaves through a C function.
#include "file_utility/dorvak.h"

#include <string>
#include <string_view>

#include "common/c_abi.h"
#include "file_utility/my_dorvak.h"

struct MyDorvakObject {
    tolvo::MyDorvak object;
    std::string text;  // the last text result, owned here for the caller
};

namespace {

using tolvo::c_abi::ArgumentText;
using tolvo::c_abi::Give;
using tolvo::c_abi::GiveNothing;

template <typename Body>
int Flag(MyDorvakObject* object, Body body) {
    if (object == nullptr) return 0;
    try {
        return body(object->object) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

template <typename Body>
const char* Text(MyDorvakObject* object, size_t* length, Body body) {
    if (object == nullptr) return GiveNothing(length);
    try {
        object->text = body(object->object);
    } catch (...) {
        object->text.clear();
    }
    return Give(object->text, length);
}

}  // namespace

extern "C" {

MyDorvakObject* MyDorvak_New(void) {
    try {
        return new MyDorvakObject{};
    } catch (...) {
        return nullptr;
    }
}

void MyDorvak_Free(MyDorvakObject* object) {
    delete object;
}

int MyDorvak_MoveFile(MyDorvakObject* object, const char* Source, size_t SourceLength,
                      const char* Destination, size_t DestinationLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.MoveFile(ArgumentText(Source, SourceLength),
                          ArgumentText(Destination, DestinationLength));
    });
}

int MyDorvak_RenameFile(MyDorvakObject* object, const char* OldStrPath, size_t OldStrPathLength,
                        const char* NewStrPath, size_t NewStrPathLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.RenameFile(ArgumentText(OldStrPath, OldStrPathLength),
                            ArgumentText(NewStrPath, NewStrPathLength));
    });
}

int MyDorvak_RenameFolder(MyDorvakObject* object, const char* StrPath, size_t StrPathLength,
                          const char* OldName, size_t OldNameLength, const char* NewName,
                          size_t NewNameLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.RenameFolder(ArgumentText(StrPath, StrPathLength),
                              ArgumentText(OldName, OldNameLength),
                              ArgumentText(NewName, NewNameLength));
    });
}

int MyDorvak_DeleteFolder(MyDorvakObject* object, const char* StrPath, size_t StrPathLength,
                          const char* FolderName, size_t FolderNameLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.DeleteFolder(ArgumentText(StrPath, StrPathLength),
                              ArgumentText(FolderName, FolderNameLength));
    });
}

int MyDorvak_CreateFolder(MyDorvakObject* object, const char* StrPath, size_t StrPathLength,
                          const char* FolderName, size_t FolderNameLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.CreateFolder(ArgumentText(StrPath, StrPathLength),
                              ArgumentText(FolderName, FolderNameLength));
    });
}

int MyDorvak_IsFileExist(MyDorvakObject* object, const char* Path, size_t PathLength) {
    return Flag(object,
                [&](tolvo::MyDorvak& d) { return d.IsFileExist(ArgumentText(Path, PathLength)); });
}

const char* MyDorvak_SearchFile(MyDorvakObject* object, const char* FileName, size_t FileNameLength,
                                size_t* length) {
    return Text(object, length, [&](tolvo::MyDorvak& d) {
        return d.SearchFile(ArgumentText(FileName, FileNameLength));
    });
}

int MyDorvak_CreateFile(MyDorvakObject* object, const char* Path, size_t PathLength) {
    return Flag(object,
                [&](tolvo::MyDorvak& d) { return d.CreateFile(ArgumentText(Path, PathLength)); });
}

int MyDorvak_DeleteFile(MyDorvakObject* object, const char* Path, size_t PathLength) {
    return Flag(object,
                [&](tolvo::MyDorvak& d) { return d.DeleteFile(ArgumentText(Path, PathLength)); });
}

const char* MyDorvak_ReadFileAll(MyDorvakObject* object, const char* Path, size_t PathLength,
                                 size_t* length) {
    return Text(object, length,
                [&](tolvo::MyDorvak& d) { return d.ReadFileAll(ArgumentText(Path, PathLength)); });
}

const char* MyDorvak_ReadFileFirstLine(MyDorvakObject* object, const char* Path, size_t PathLength,
                                       size_t* length) {
    return Text(object, length, [&](tolvo::MyDorvak& d) {
        return d.ReadFileFirstLine(ArgumentText(Path, PathLength));
    });
}

int MyDorvak_WriteFile(MyDorvakObject* object, const char* Path, size_t PathLength, const char* Msg,
                       size_t MsgLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.WriteFile(ArgumentText(Path, PathLength), ArgumentText(Msg, MsgLength));
    });
}

int MyDorvak_AppendFile(MyDorvakObject* object, const char* Path, size_t PathLength,
                        const char* Msg, size_t MsgLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.AppendFile(ArgumentText(Path, PathLength), ArgumentText(Msg, MsgLength));
    });
}

int MyDorvak_CopyFile(MyDorvakObject* object, const char* Source, size_t SourceLength,
                      const char* Destination, size_t DestinationLength) {
    return Flag(object, [&](tolvo::MyDorvak& d) {
        return d.CopyFile(ArgumentText(Source, SourceLength),
                          ArgumentText(Destination, DestinationLength));
    });
}

const char* MyDorvak_LastError(const MyDorvakObject* object, size_t* length) {
    if (object == nullptr) return GiveNothing(length);
    return Give(object->object.LastError(), length);
}

}  // extern "C"
