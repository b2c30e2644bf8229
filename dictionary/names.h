// Names that the dictionary text's conventions give a meaning to.
#ifndef VELTORIX_DICTIONARY_NAMES_H
#define VELTORIX_DICTIONARY_NAMES_H

namespace veltorix {

constexpr char kTableCatalogue[] = "NOM_TABLE";   // one line per table: its description
constexpr char kFieldCatalogue[] = "NOM_CHAMP";   // one line per table: its field
constexpr char kInformationTable[] = "G999";
constexpr char kVersionCode[] = "Version";
constexpr char kChecksumCode[] = "Checksum";      // left out of the covered length

}  // namespace veltorix

#endif
