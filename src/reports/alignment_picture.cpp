/*
 * Draws two dash-padded lines that show how two motifs' consensus strings overlap in one
 * combined-score record. The record's orientation and source decide which motif's format comes
 * from firstMatchingFormat, and which motif is placed, that is shifted by the record's position.
 * The other motif starts at the first column (Forward) or ends at the last (Backward). The lines
 * are returned by role, query and matched.
 */
#include "reports/alignment_picture.h"

#include <cstdint>

#include "core/motifs.h"

namespace korvelan {
namespace {

// A count of zero or less gives an empty string, so a negative fill adds no padding.
std::string dashes(std::int64_t count) { return count > 0 ? std::string(static_cast<std::size_t>(count), '-') : ""; }

}  // namespace

AlignmentPicture alignmentPicture(const dataCombinedScore& record, const data& query, const data& matched,
                                  RecordSource source) {
  const bool scanOrder = inScanOrder(record);
  const bool queryIsScanFirst = source == RecordSource::Database || scanOrder;
  const bool queryListedFirst = source == RecordSource::Dataset || scanOrder;

  const std::string& queryText =
      motifInFormat(query, queryIsScanFirst ? record.firstMatchingFormat : record.secondMatchingFormat).consensus;
  const std::string& matchedText =
      motifInFormat(matched, queryIsScanFirst ? record.secondMatchingFormat : record.firstMatchingFormat).consensus;

  // Placed motif = listed first; the other one spans from the first column (forward) or to the last.
  const std::string& placedText = queryListedFirst ? queryText : matchedText;
  const std::string& otherText = queryListedFirst ? matchedText : queryText;
  const auto placedLength = static_cast<std::int64_t>((queryListedFirst ? query : matched).consensus.size());
  const auto otherLength = static_cast<std::int64_t>((queryListedFirst ? matched : query).consensus.size());

  // Example: a placed length of 6, other length 5, overlap 3 and position 2 give shift 1, width 8,
  // placedFill 1 and otherFill 3, so Forward yields -PPPPPP- over OOOOO---.
  const std::int64_t shift = static_cast<std::int64_t>(record.position) - 1;
  const std::int64_t width = placedLength + otherLength - record.numOverlap;
  const std::int64_t placedFill = width - placedLength - shift;
  const std::int64_t otherFill = width - otherLength;

  // A direction other than Forward or Backward leaves both lines empty.
  std::string placedLine, otherLine;
  if (record.direction == "Forward") {
    placedLine = dashes(shift) + placedText + dashes(placedFill);
    otherLine = otherText + dashes(otherFill);
  } else if (record.direction == "Backward") {
    placedLine = dashes(placedFill) + placedText + dashes(shift);
    otherLine = dashes(otherFill) + otherText;
  }

  AlignmentPicture picture;
  picture.matchedLine = queryListedFirst ? std::move(otherLine) : std::move(placedLine);
  picture.queryLine = queryListedFirst ? std::move(placedLine) : std::move(otherLine);
  return picture;
}

}  // namespace korvelan
