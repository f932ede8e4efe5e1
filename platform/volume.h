// What kind of file system holds a folder: whether it is FAT or exFAT, whose
// names are narrower than the collection's (the hint of a run that met a
// refused name).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// True when the folder `folder` lies on a FAT (FAT12, FAT16, FAT32, VFAT) or
// exFAT file system; false for any other, and when it cannot be told (no
// folder there, no access). Linux: statfs's type (the kernel's vfat, msdos
// and exfat drivers); for a FUSE file system, whose type says only "FUSE",
// the subtype that /proc/self/mountinfo names ("fuseblk.exfat"), or else
// the first sector of the device or image that it names, when it can be
// read (exfat-fuse names none: "fuseblk" on "/dev/sdb1", as ntfs-3g does;
// an ordinary user can seldom read the device, so such a stick counts as
// FAT only for root or the group that owns the device). Windows: the file
// system name that GetVolumeInformationW gives for the folder's volume.
bool IsOnFatFileSystem(const std::string& folder);

// The rules behind it, for any system:
// True for a file-system name that the systems give FAT and exFAT: "FAT",
// "FAT12", "FAT16", "FAT32", "VFAT", "MSDOS", "exFAT", ignoring ASCII case
// (Windows says "FAT32" and "exFAT"; Linux's mount table "vfat", "msdos",
// "exfat"). Also with a FUSE prefix: "fuse.exfat", "fuseblk.exfat".
bool IsFatFileSystemName(std::string_view name);

// True when `sector` (the first bytes of a device or image) starts a FAT or
// exFAT file system: the boot signature 55 AA at offset 510 and "EXFAT   "
// at offset 3, "FAT12   " or "FAT16   " at 54, or "FAT32   " at 82, the
// labels that the formatters write. NTFS ("NTFS    " at 3) and anything
// shorter than 512 bytes are not.
bool IsFatBootSector(std::string_view sector);

}  // namespace korvane
