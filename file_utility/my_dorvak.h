// MyDorvak: simple file operations for scripts, which pass full paths. Every operation stands
// alone; a failure is reported by the result (false, or the empty text) and by a message on the
// alert channel, "Error : <errno>::<description>" (RenameFile: the description alone).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tolvo {

class MyDorvak {
  public:
    using AlertSink = std::function<void(std::string_view message)>;
    // Without a sink, messages go to the alert channel (standard error and syslog).
    explicit MyDorvak(AlertSink alert = {});

    // Moves the file Source to Destination (a full path, or a folder ending in "/"); fails when
    // the destination exists.
    bool MoveFile(std::string_view Source, std::string_view Destination);
    // Renames OldStrPath to NewStrPath, replacing a file of that name.
    bool RenameFile(std::string_view OldStrPath, std::string_view NewStrPath);
    // Renames the folder StrPath/OldName to StrPath/NewName; fails when NewName exists.
    bool RenameFolder(std::string_view StrPath, std::string_view OldName, std::string_view NewName);
    // Deletes the folder StrPath/FolderName with everything in it.
    bool DeleteFolder(std::string_view StrPath, std::string_view FolderName);
    // Creates the folder StrPath/FolderName (one level); fails when it exists.
    bool CreateFolder(std::string_view StrPath, std::string_view FolderName);
    // True for an existing file (a folder does not count); never a message.
    bool IsFileExist(std::string_view Path);
    // The full path of the file FileName (a name, or a path whose last part is the name) found
    // in its folder without regard to case; the empty text when there is none.
    std::string SearchFile(std::string_view FileName);
    // Creates Path as an empty UTF-16 text file: the byte-order mark FF FE alone.
    bool CreateFile(std::string_view Path);
    bool DeleteFile(std::string_view Path);
    // The whole file; an empty file is an error. Bytes that are not UTF-8 are read as
    // Windows-1252, so the byte-order mark of CreateFile comes back as the two characters ÿþ.
    std::string ReadFileAll(std::string_view Path);
    // The first line without its line end (CR or LF), as ReadFileAll reads it; the file is
    // read no further than that, and the line's bytes alone decide how it is read.
    std::string ReadFileFirstLine(std::string_view Path);
    // Empties the existing file Path and writes Msg and CR LF.
    bool WriteFile(std::string_view Path, std::string_view Msg);
    // Writes Msg and CR LF at the end of the existing file Path.
    bool AppendFile(std::string_view Path, std::string_view Msg);
    // Copies Source to Destination (a full path, or a folder ending in "/"), replacing it.
    bool CopyFile(std::string_view Source, std::string_view Destination);

    // The message of the last failed operation; empty after one that succeeded.
    const std::string& LastError() const { return lastError_; }

  private:
    // True for `error` 0; otherwise the message of errno `error` goes out and the result is false.
    bool Finish(int error, bool descriptionAlone = false);

    AlertSink alert_;
    std::string lastError_;
};

}  // namespace tolvo
