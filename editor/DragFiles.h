#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/Package.h"
#include "document/ExtractionPlan.h"

namespace skn {

// One file that a drag hands over: the entry and where its data stands.
struct DragFile {
    std::size_t index = 0;
    std::string path;
    bool reused = false;  // written by an earlier drag, not again
};

// What a drag of entries out of the list writes, for one folder that lives as long as the run.
// Each entry becomes the file that Extract names for it, inside a numbered subfolder ("1/",
// "2/" ...): a file written once is handed out again while it still holds the entry's exact
// data, and an entry whose file name a file of other data holds goes into the next subfolder
// free of that name, so that a file once handed out is never written over.
class DragFiles {
  public:
    // folder: an existing folder that only these files use.
    explicit DragFiles(std::string folder);

    // What the drag of the entries at `indexes` (in that order) hands over, each once: the
    // plan's Write items only (a name taken by an earlier index, or that extraction refuses,
    // is left out), with what must be written first in `toWrite`. Writes nothing.
    struct Plan {
        std::vector<DragFile> files;
        ExtractionPlan toWrite;  // targets in subfolders; its folder is this object's folder
    };
    Plan PlanDrag(const SkinPackage& package, const std::vector<std::size_t>& indexes) const;

    // PlanDrag, then writes what it needs (making subfolders) and remembers what was written.
    // Returns the files in the indexes' order, without those whose writing failed. `step`,
    // when given, is told between batches of files how many of the indexes are done; when it
    // returns false nothing more is written, the files this call wrote are removed and none
    // are returned, so that the drag is abandoned.
    std::vector<DragFile> Files(const SkinPackage& package, const std::vector<std::size_t>& indexes,
                                const std::function<bool(std::size_t)>& step = {});

    const std::string& folder() const { return folder_; }

  private:
    struct Written {
        std::size_t size = 0;
        std::uint64_t hash = 0;
        std::string path;
    };
    std::string SlotFolder(std::size_t slot) const;

    std::string folder_;  // ends with the separator
    // By file name, each version written under it.
    std::map<std::string, std::vector<Written>> written_;
};

}  // namespace skn
