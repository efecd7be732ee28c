/*
 * Looks up 1-based motif IDs in Datasets or DatabaseDatasets, throwing on a miss, and reads a
 * record's scan-order flag and matching format to tell which listed motif is the input one and
 * which orientation to show.
 */
#include "core/motifs.h"

#include <stdexcept>
#include <string>

#include "core/globals.h"

namespace korvelan {

namespace {
// An ID outside 1..size, such as 0 or one past the last motif, throws out_of_range with a message
// like "no input motif with ID 0".
const data& motifOrThrow(const std::vector<data>& motifs, std::int64_t motifID, const char* kind) {
  const data* motif = findMotif(motifs, motifID);
  if (motif == nullptr)
    throw std::out_of_range(std::string("no ") + kind + " motif with ID " + std::to_string(motifID));
  return *motif;
}
}  // namespace

const data& inputMotif(std::int64_t motifID) {
  return motifOrThrow(Datasets, motifID, "input");
}
const data& databaseMotif(std::int64_t motifID) {
  return motifOrThrow(DatabaseDatasets, motifID, "database");
}

bool inScanOrder(std::string_view scanOrderFlag) {
  return scanOrderFlag == "Y";
}

std::int64_t inputMotifNumber(const dataCombinedScore& record) {
  // With flag "Y" the input motif is listed first; with the empty flag the two are swapped, so it
  // is secondMotifID.
  return inScanOrder(record) ? record.firstMotifID : record.secondMotifID;
}

std::int64_t collectionMotifNumber(const dataCombinedScore& record) {
  return inScanOrder(record) ? record.secondMotifID : record.firstMotifID;
}

bool namesOriginal(std::string_view format) {
  // Any other text, the empty text included, selects the reverse complement.
  return format == "Original Motif";
}

OrientedMotif motifInFormat(const data& motif, std::string_view format) {
  // Both fields follow the same format, so the matrix and consensus always share one orientation.
  return {.matrix = inFormat(format, motif.matrix, motif.revCompMatrix),
          .consensus = inFormat(format, motif.consensus, motif.revCompConsensus)};
}

}  // namespace korvelan
