// Names and sizes that the dictionary text's conventions give a meaning to.
#ifndef VELTORIX_DICTIONARY_NAMES_H
#define VELTORIX_DICTIONARY_NAMES_H

#include <cstddef>

namespace veltorix {

// Longest line, its line end included; also the most record bytes a line gives.
constexpr std::size_t kLineMax = 521;

// The columns of a line, counted from 0: table name, code, first and second
// qualifier, the length column (which the reader skips: writers put the
// label's length in it), the label.
constexpr unsigned kColumnCount = 6;
constexpr unsigned kLengthColumn = 4;

constexpr char kTableCatalogue[] = "NOM_TABLE";   // one line per table: its description
constexpr char kFieldCatalogue[] = "NOM_CHAMP";   // one line per table: its field
constexpr char kInformationTable[] = "G999";
constexpr char kVersionCode[] = "Version";
constexpr char kChecksumCode[] = "Checksum";      // left out of the covered length

// A Checksum label: these eight characters (which the digest check does not
// examine) and, from kChecksumDigestStart on, the 40 upper-case hexadecimal
// digits of the digest; kChecksumLabelSize characters in all.
constexpr char kChecksumPrefix[] = "SHA-1 : ";
constexpr unsigned kChecksumDigestStart = sizeof kChecksumPrefix - 1;
constexpr unsigned kChecksumLabelSize = kChecksumDigestStart + 40;

}  // namespace veltorix

#endif
