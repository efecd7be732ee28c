#include <utility>

#include "core/collections.h"
#include "core/globals.h"
#include "input/collection_readers.h"
#include "input/input.h"
#include "input/read_notes.h"
#include "input/readers.h"
#include "outputs/run_end.h"

namespace korvelan {

namespace {
// The path of DBName's collection below the working directory when it is of this family; empty, a
// path no loader can read, for a key of another family.
std::string chosenPath(CollectionFamily family) {
  const Collection* chosen = collectionOf(DBName);
  if (chosen == nullptr || chosen->family != family) return {};
  return workingDirectoryOrFail() + chosen->path;
}

// The collection files are not shipped: a missing one is most likely not placed yet.
constexpr const char* kWhereCollectionsComeFrom =
    "see \"Motif collections\" in docs/collections.md for where to get the collection files and where they "
    "go";

// Every block of the file becomes one record, numbered from 1 in file order; a block that gives none
// (a value that is no number) takes no number. A file that cannot be read ends the run before
// anything is added, with a line naming it and where the collections come from.
void loadCollection(const std::string& path,
                    void (*reader)(inputBlock, std::int32_t, std::int32_t, const BlockOrigin&)) {
  FileNotes notes(path);
  std::int32_t k = 1;
  std::string whyNot;
  const bool readable = readBlocks(
      path,
      [&](inputBlock block, std::size_t firstLine) {
        BlockOrigin origin{notes, {}, nullptr, {}, {}};
        for (std::size_t i = 0; i < block.size(); ++i) origin.lineNumbers.push_back(firstLine + i);
        const std::size_t before = DatabaseDatasets.size();
        reader(std::move(block), k, k, origin);
        if (DatabaseDatasets.size() > before) ++k;
      },
      &whyNot);
  if (!readable) failReading(path, whyNot, kWhereCollectionsComeFrom);
  notes.finish(static_cast<std::size_t>(k - 1));
}
}  // namespace

void readJasparDatabase() {
  loadCollection(chosenPath(CollectionFamily::Jaspar), readJasparDBMatrix);
}

void readTransfacDatabase() {
  std::string path;
  for (const Collection& collection : collections())
    if (collection.family == CollectionFamily::Transfac) path = workingDirectoryOrFail() + collection.path;
  loadCollection(path, readTransfacDBMatrix);
}

void readUniprobeDatabase() {
  loadCollection(chosenPath(CollectionFamily::Uniprobe), readUniprobeDBMatrix);
}

void readCollectionFile(const std::string& path) {
  loadCollection(path, [](inputBlock block, std::int32_t motifNumInFile, std::int32_t motifID,
                          const BlockOrigin& origin) {
    std::string taxon = tokenAt(blockLine(block, 1), 3);
    readJasparLayoutBlock(block, std::move(taxon), motifNumInFile, motifID, origin);
  });
}

}  // namespace korvelan
