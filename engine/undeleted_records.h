// Queued records the port engine sent (or tried) but could not delete, when its data folder
// stopped taking changes. They must never be sent again, not even by an engine started again
// before the folder can be written: so their names are kept in the port's note file
// (UndeletedNotePath, outside the data folder) as well as here.
#pragma once

#include <string>
#include <vector>

namespace tolvo::engine {

class UndeletedRecords {
  public:
    // Reads the note the first time it is asked; a missing note is an empty list. The error
    // when the note is there but cannot be read (then nothing may be sent).
    std::string Load(const std::string& notePath);
    bool loaded() const { return loaded_; }
    const std::string& path() const { return notePath_; }
    bool empty() const { return names_.empty(); }
    const std::vector<std::string>& names() const { return names_; }
    // Adds or removes a name and rewrites the note (flushed, since a message that goes twice
    // cannot be taken back); the error of that write, empty when the note holds the list.
    std::string Add(const std::string& name);
    std::string Remove(const std::string& name);

  private:
    std::string Save() const;

    std::string notePath_;
    bool loaded_ = false;
    std::vector<std::string> names_;
};

}  // namespace tolvo::engine
