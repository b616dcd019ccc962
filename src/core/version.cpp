/*
 * Builds the program's version resource on the first call and returns the same constant object
 * from then on, so callers may keep the reference.
 */
#include "core/version.h"

namespace core {

const VersionResource& ProgramVersionResource() {
  static const VersionResource resource = [] {
    VersionResource r;
    r.present = true;
    // Language 0x0409, code page 0x04E4 (1252), each low byte first.
    r.translation = QByteArray("\x09\x04\xE4\x04", 4);
    // The eight hex digits repeat the translation, language 0409 then code page 04E4; a reader
    // that derives the key from the translation finds the strings while both agree.
    const QString table = QStringLiteral("StringFileInfo\\040904E4\\");
    const std::pair<const char*, const char*> strings[] = {
        {"CompanyName", "Dravenby Software"},
        {"FileDescription", "Kiv 2000 absence management"},
        {"FileVersion", "2.4.1.0"},
        {"InternalName", "Kiv2000"},
        {"LegalCopyright", "Copyright (c) Dravenby Software"},
        {"OriginalFilename", "Kiv2000"},
        {"ProductName", "Kiv 2000"},
        {"ProductVersion", "2.4"},
    };
    for (const auto& [name, text] : strings) r.strings.insert(table + name, text);
    return r;
  }();
  return resource;
}

}  // namespace core
