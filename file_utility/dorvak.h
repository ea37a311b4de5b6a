/* The file utility as a plain C ABI for script bindings and other languages.
 *
 * MyDorvak_New makes an object, MyDorvak_Free releases it (NULL is allowed). Texts go in as
 * bytes with their length, so a path holding a NUL is refused instead of being cut short. Text
 * results come back as a pointer to a buffer owned by the object, NUL-terminated, with the length
 * in *length when length is not NULL; it stays valid until the next call on that object or its
 * _Free. Results that say true or false are ints, 1 or 0.
 *
 * A failing operation returns 0 (or the empty text), sends its message to the alert channel
 * (standard error and syslog) and keeps it for MyDorvak_LastError until the next operation. */
#ifndef TOLVO_DORVAK_H
#define TOLVO_DORVAK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MyDorvakObject MyDorvakObject;

MyDorvakObject* MyDorvak_New(void);
void MyDorvak_Free(MyDorvakObject* object);

int MyDorvak_MoveFile(MyDorvakObject* object, const char* Source, size_t SourceLength,
                      const char* Destination, size_t DestinationLength);
int MyDorvak_RenameFile(MyDorvakObject* object, const char* OldStrPath, size_t OldStrPathLength,
                        const char* NewStrPath, size_t NewStrPathLength);
int MyDorvak_RenameFolder(MyDorvakObject* object, const char* StrPath, size_t StrPathLength,
                          const char* OldName, size_t OldNameLength, const char* NewName,
                          size_t NewNameLength);
int MyDorvak_DeleteFolder(MyDorvakObject* object, const char* StrPath, size_t StrPathLength,
                          const char* FolderName, size_t FolderNameLength);
int MyDorvak_CreateFolder(MyDorvakObject* object, const char* StrPath, size_t StrPathLength,
                          const char* FolderName, size_t FolderNameLength);
int MyDorvak_IsFileExist(MyDorvakObject* object, const char* Path, size_t PathLength);
const char* MyDorvak_SearchFile(MyDorvakObject* object, const char* FileName, size_t FileNameLength,
                                size_t* length);
int MyDorvak_CreateFile(MyDorvakObject* object, const char* Path, size_t PathLength);
int MyDorvak_DeleteFile(MyDorvakObject* object, const char* Path, size_t PathLength);
const char* MyDorvak_ReadFileAll(MyDorvakObject* object, const char* Path, size_t PathLength,
                                 size_t* length);
const char* MyDorvak_ReadFileFirstLine(MyDorvakObject* object, const char* Path, size_t PathLength,
                                       size_t* length);
int MyDorvak_WriteFile(MyDorvakObject* object, const char* Path, size_t PathLength, const char* Msg,
                       size_t MsgLength);
int MyDorvak_AppendFile(MyDorvakObject* object, const char* Path, size_t PathLength,
                        const char* Msg, size_t MsgLength);
int MyDorvak_CopyFile(MyDorvakObject* object, const char* Source, size_t SourceLength,
                      const char* Destination, size_t DestinationLength);

/* The message of the last failed operation; the empty text after one that succeeded. */
const char* MyDorvak_LastError(const MyDorvakObject* object, size_t* length);

#ifdef __cplusplus
}
#endif

#endif
