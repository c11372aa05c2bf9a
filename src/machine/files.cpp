// DOS files on the host's file system. DOS paths use the backslash and ignore case; the host
// is case-sensitive, so each component of a path is looked up among the names that exist.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "machine/host_files.h"
#include "machine/machine.h"
#include "machine/machine_internal.h"
#include "machine/upper.h"

namespace machine {
namespace {

std::string g_workingFolder = ".";
std::string g_dataFolder;  // empty: the working folder alone
bool g_stdOutFailing = false;

// DOS offers handles 5 and up to the program (0 to 4 are the standard devices).
constexpr int FirstHandle = 5;
constexpr int HandleCount = 20;
os::FileId g_hostFd[HandleCount];  // os::NoFile when closed
// The host path of each handle opened for writing (empty for reading): its close is a change
// of the game folder.
std::string g_writtenPath[HandleCount];
bool g_handlesReady = false;

void ReadyHandles() {
  if (g_handlesReady) return;
  for (os::FileId& fd : g_hostFd) fd = os::NoFile;
  g_handlesReady = true;
}

// Splits a DOS path into its components; false when it would leave the working folder
// (a drive, a leading backslash or a "..").
bool SplitPath(const std::string& dosPath, std::vector<std::string>& parts) {
  parts.clear();
  if (dosPath.size() >= 2 && dosPath[1] == ':') return false;
  if (!dosPath.empty() && (dosPath[0] == '\\' || dosPath[0] == '/')) return false;
  std::string part;
  for (size_t i = 0; i <= dosPath.size(); ++i) {
    char c = i < dosPath.size() ? dosPath[i] : '\\';
    if (c == '\\' || c == '/') {
      if (part == "..") return false;
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      if (c == '\0') return false;
      part += c;
    }
  }
  return true;
}

// The names in folder that equal name ignoring case, in byte order.
std::vector<std::string> NamesLike(const std::string& folder, const std::string& name) {
  std::vector<std::string> found, names;
  if (!os::List(folder, names)) return found;
  std::string wanted = Upper(name);
  for (std::string& entry : names) {
    if (Upper(entry) == wanted) found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The host name a DOS name stands for in folder. DOS knows no case: of host names that differ
// only in case the first in byte order (capitals before small letters: A.QST before a.qst)
// is the one DOS sees, whatever case the program spells it in, and the others are hidden
// from it. A name that does not exist stays as the program gave it.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
  std::vector<std::string> found = NamesLike(folder, name);
  return found.empty() ? name : found.front();
}

// Makes what was written to a folder's entries (a new name, a rename) last a power cut.
void SyncFolderOf(const std::string& host) {
  size_t slash = host.rfind('/');
  os::FlushFolder(slash == std::string::npos ? "." : host.substr(0, slash));
}

uint16_t FromFailure(os::Failure failure, bool reading) {
  switch (failure) {
    case os::Failure::None:
      return 0;
    case os::Failure::NotFound:
      return dos::FileNotFound;
    case os::Failure::BadPath:
      return dos::PathNotFound;
    case os::Failure::TooManyOpen:
      return dos::TooManyOpenFiles;
    case os::Failure::Denied:
      return dos::AccessDenied;
    case os::Failure::BadHandle:
      return dos::InvalidHandle;
    case os::Failure::NoSpace:
    case os::Failure::Other:
      break;
  }
  return reading ? dos::DiskReadError : dos::DiskWriteError;
}

// The error DOS gives for a missing file: 3 when the folder is missing too.
uint16_t MissingError(const std::string& host) {
  size_t slash = host.rfind('/');
  std::string folder = slash == std::string::npos ? "." : host.substr(0, slash);
  os::Info info;
  if (!os::Stat(folder, info) || !info.directory) return dos::PathNotFound;
  return dos::FileNotFound;
}

os::FileId* Slot(Handle handle) {
  ReadyHandles();
  if (handle < FirstHandle || handle >= FirstHandle + HandleCount) return nullptr;
  os::FileId* fd = &g_hostFd[handle - FirstHandle];
  return *fd == os::NoFile ? nullptr : fd;
}

uint16_t NewHandle(os::FileId fd, Handle& handle, const std::string& writtenPath = {}) {
  ReadyHandles();
  for (int i = 0; i < HandleCount; ++i) {
    if (g_hostFd[i] == os::NoFile) {
      g_hostFd[i] = fd;
      g_writtenPath[i] = writtenPath;
      handle = FirstHandle + i;
      return 0;
    }
  }
  os::Close(fd);
  return dos::TooManyOpenFiles;
}

bool Fits83(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string::npos) return false;
  static const char* allowed = "!#$%&'()-@^_`{}~";
  for (char c : base + ext) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) continue;
    if (u < 128 && std::strchr(allowed, c)) continue;
    return false;
  }
  return true;
}

// DOS wildcard match of an 8.3 name: '?' any one character, '*' the rest of the part.
bool MatchPart(const std::string& pattern, const std::string& part) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= part.size()) {
      if (pattern[i] != '?') return false;
      continue;
    }
    if (pattern[i] != '?' && pattern[i] != part[i]) return false;
  }
  return i >= part.size();
}

bool MatchName(const std::string& pattern, const std::string& name) {
  auto split = [](const std::string& s, std::string& base, std::string& ext) {
    size_t dot = s.find('.');
    base = s.substr(0, dot);
    ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  };
  std::string pb, pe, nb, ne;
  split(pattern, pb, pe);
  split(name, nb, ne);
  if (pattern.find('.') == std::string::npos && pb.find('*') != std::string::npos) pe = "*";
  return MatchPart(pb, nb) && MatchPart(pe, ne);
}

uint8_t AttributesOf(const os::Info& st) {
  if (st.directory) return dos::AttrDirectory;
  uint8_t attributes = dos::AttrArchive;
  if (!st.writable) attributes |= dos::AttrReadOnly;
  return attributes;
}

}  // namespace

void SetWorkingFolder(const std::string& hostPath) {
  g_workingFolder = hostPath.empty() ? "." : hostPath;
}
void SetDataFolder(const std::string& hostPath) {
  g_dataFolder = hostPath;
}
const std::string& DataFolder() {
  return g_dataFolder;
}

namespace {

// The host path a DOS path names under one root.
std::string InFolder(const std::string& root, const std::string& dosPath) {
  std::vector<std::string> parts;
  if (!SplitPath(dosPath, parts) || parts.empty()) return {};
  std::string path = root;
  for (const std::string& part : parts) path += "/" + MatchInFolder(path, part);
  return path;
}

bool Exists(const std::string& path) {
  return os::Exists(path);
}

// Where a name is written: the working folder, always.
std::string WritePath(const std::string& dosPath) {
  return InFolder(g_workingFolder, dosPath);
}

// Where a name is read: the working folder, else the data folder beneath it. `fromData`
// tells which.
std::string ReadPath(const std::string& dosPath, bool* fromData = nullptr) {
  std::string path = InFolder(g_workingFolder, dosPath);
  if (fromData) *fromData = false;
  if (g_dataFolder.empty() || path.empty() || Exists(path)) return path;
  std::string data = InFolder(g_dataFolder, dosPath);
  auto folderOf = [](const std::string& host) { return host.substr(0, host.rfind('/')); };
  // Missing in both: where its folder exists, so that the error tells the file, not the
  // folder, is missing.
  if (!Exists(data) && (Exists(folderOf(path)) || !Exists(folderOf(data)))) return path;
  if (fromData) *fromData = Exists(data);
  return data;
}

// A name that exists only in the data folder: it cannot be changed.
bool OnlyInData(const std::string& dosPath) {
  bool fromData = false;
  ReadPath(dosPath, &fromData);
  return fromData;
}

}  // namespace

std::string HostPath(const std::string& dosPath) {
  return ReadPath(dosPath);
}

uint16_t DosOpen(const std::string& path, OpenMode mode, Handle& handle) {
  if (mode != OpenMode::Read && OnlyInData(path)) return dos::AccessDenied;
  std::string host = mode == OpenMode::Read ? ReadPath(path) : WritePath(path);
  if (host.empty()) {
    if (mode == OpenMode::Read) RecordFileMissing(path);
    return dos::PathNotFound;
  }
  os::Info st;
  if (!os::Stat(host, st)) {
    if (mode == OpenMode::Read) RecordFileMissing(path);
    return MissingError(host);
  }
  if (st.directory) return dos::AccessDenied;
  os::Access access = mode == OpenMode::Read    ? os::Access::Read
                      : mode == OpenMode::Write ? os::Access::Write
                                                : os::Access::ReadWrite;
  os::Failure failure;
  os::FileId fd = os::Open(host, access, failure);
  if (fd == os::NoFile) return FromFailure(failure, true);
  if (mode == OpenMode::Read) {
    RecordFileRead(path, host);
  } else {
    RecordFileChanging(path, host);
  }
  return NewHandle(fd, handle, mode == OpenMode::Read ? std::string() : host);
}

uint16_t DosCreate(const std::string& path, Handle& handle) {
  std::string host = WritePath(path);
  if (host.empty()) return dos::PathNotFound;
  os::Info st;
  if (os::Stat(host, st)) {
    if (st.directory || !st.writable) return dos::AccessDenied;
  }
  RecordFileChanging(path, host);
  os::Failure failure;
  os::FileId fd = os::Create(host, false, failure);
  if (fd == os::NoFile) {
    return failure == os::Failure::NotFound ? dos::PathNotFound : FromFailure(failure, false);
  }
  return NewHandle(fd, handle, host);
}

uint16_t DosClose(Handle handle) {
  os::FileId* fd = Slot(handle);
  if (!fd) return dos::InvalidHandle;
  os::Failure result = os::Close(*fd);
  *fd = os::NoFile;
  std::string written;
  written.swap(g_writtenPath[fd - g_hostFd]);
  if (result != os::Failure::None) return dos::DiskWriteError;
  return written.empty() || HostFilesChanged(written) ? 0 : dos::DiskWriteError;
}

uint16_t DosRead(Handle handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  os::FileId* fd = Slot(handle);
  if (!fd) return dos::InvalidHandle;
  os::Failure failure = os::Read(*fd, buffer, count, got);
  if (failure == os::Failure::None) return 0;
  return failure == os::Failure::Denied ? dos::AccessDenied : dos::DiskReadError;
}

uint16_t DosWrite(Handle handle, const void* buffer, uint32_t count, uint32_t& written) {
  written = 0;
  auto* bytes = static_cast<const uint8_t*>(buffer);
  if (handle == StdOut) {
    if (g_stdOutFailing) return dos::DiskWriteError;
    if (os::WriteStdOut(buffer, count, written) != os::Failure::None) {
      return dos::DiskWriteError;
    }
    for (uint32_t i = 0; i < count; ++i) TeletypeOut(bytes[i]);
    return 0;
  }
  os::FileId* fd = Slot(handle);
  if (!fd) return dos::InvalidHandle;
  return os::Write(*fd, buffer, count, written) == os::Failure::None ? 0 : dos::DiskWriteError;
}

uint16_t DosSeek(Handle handle, uint32_t position) {
  os::FileId* fd = Slot(handle);
  if (!fd) return dos::InvalidHandle;
  return os::Seek(*fd, position) ? 0 : dos::DiskReadError;
}

uint16_t DosFileSize(Handle handle, uint32_t& size) {
  os::FileId* fd = Slot(handle);
  if (!fd) return dos::InvalidHandle;
  uint64_t bytes = 0;
  if (!os::Size(*fd, bytes)) return dos::DiskReadError;
  size = uint32_t(std::min<uint64_t>(bytes, 0x7FFFFFFF));
  return 0;
}

uint16_t DosGetAttributes(const std::string& path, uint8_t& attributes) {
  bool fromData = false;
  std::string host = ReadPath(path, &fromData);
  if (host.empty()) return dos::PathNotFound;
  os::Info st;
  if (!os::Stat(host, st)) return MissingError(host);
  attributes = AttributesOf(st);
  if (fromData && !(attributes & dos::AttrDirectory)) attributes |= dos::AttrReadOnly;
  return 0;
}

uint16_t DosDelete(const std::string& path) {
  if (OnlyInData(path)) return dos::AccessDenied;
  std::string host = WritePath(path);
  if (host.empty()) return dos::PathNotFound;
  os::Info st;
  if (!os::Stat(host, st)) return MissingError(host);
  if (st.directory || !st.writable) return dos::AccessDenied;
  RecordFileChanging(path, host);
  if (os::Failure failure = os::Remove(host); failure != os::Failure::None) {
    return FromFailure(failure, false);
  }
  return HostFilesChanged(host) ? 0 : dos::DiskWriteError;
}

uint16_t DosRename(const std::string& from, const std::string& to) {
  if (OnlyInData(from)) return dos::AccessDenied;
  std::string source = WritePath(from), target = WritePath(to);
  if (source.empty() || target.empty()) return dos::PathNotFound;
  os::Info st;
  if (!os::Stat(source, st)) return MissingError(source);
  // DOS never renames over an existing name (in either folder).
  if (Exists(target) || OnlyInData(to)) return dos::AccessDenied;
  RecordFileChanging(from, source);
  RecordFileChanging(to, target);
  if (os::Failure failure = os::MoveOver(source, target); failure != os::Failure::None) {
    return FromFailure(failure, false);
  }
  return HostFilesChanged(target) ? 0 : dos::DiskWriteError;
}

uint16_t DosReplace(const std::string& from, const std::string& to) {
  if (OnlyInData(from)) return dos::AccessDenied;
  std::string source = WritePath(from), target = WritePath(to);
  if (source.empty() || target.empty()) return dos::PathNotFound;
  os::Info st;
  if (!os::Stat(source, st)) return MissingError(source);
  if (Exists(target) && os::Stat(target, st) && (st.directory || !st.writable)) {
    return dos::AccessDenied;
  }
  // The host's rename puts the new file in the old one's place in one step: at every moment
  // the target name holds one of the two, whole.
  RecordFileChanging(from, source);
  RecordFileChanging(to, target);
  if (os::Failure failure = os::MoveOver(source, target); failure != os::Failure::None) {
    return FromFailure(failure, false);
  }
  SyncFolderOf(target);
  return HostFilesChanged(target) ? 0 : dos::DiskWriteError;
}

uint16_t DosCommit(Handle handle) {
  os::FileId* fd = Slot(handle);
  if (!fd) return dos::InvalidHandle;
  return os::Flush(*fd) == os::Failure::None ? 0 : dos::DiskWriteError;
}

std::vector<std::string> CaseClashes(const std::string& dosFolder) {
  std::vector<std::string> clashes;
  std::string folder = dosFolder.empty() ? g_workingFolder : HostPath(dosFolder);
  if (folder.empty()) return clashes;
  std::vector<std::string> listed;
  if (!os::List(folder, listed)) return clashes;
  std::vector<std::pair<std::string, std::string>> names;  // upper, host
  for (const std::string& name : listed) names.emplace_back(Upper(name), name);
  std::sort(names.begin(), names.end());
  for (size_t i = 1; i < names.size(); ++i) {
    if (names[i].first != names[i - 1].first) continue;
    size_t first = i - 1;
    while (first > 0 && names[first - 1].first == names[i].first) --first;
    clashes.push_back(names[i].second + " is hidden by " + names[first].second);
  }
  return clashes;
}

uint16_t DosFindFirst(const std::string& pattern, uint8_t attributeMask, SearchRecord& record) {
  record.pending.clear();
  record.sizes.clear();
  record.next = 0;
  std::string folderPart, namePart = pattern;
  size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string::npos) {
    folderPart = pattern.substr(0, cut);
    namePart = pattern.substr(cut + 1);
  }
  // The working folder's names, then the data folder's: a name is offered once, from the
  // folder it is read from.
  std::vector<std::string> folders;
  for (const std::string* root : {&g_workingFolder, &g_dataFolder}) {
    if (root->empty()) continue;
    std::string folder = folderPart.empty() ? *root : InFolder(*root, folderPart);
    os::Info st;
    if (!folder.empty() && os::Stat(folder, st) && st.directory) {
      folders.push_back(folder);
    }
  }
  if (folders.empty()) {
    RecordListing(pattern, attributeMask, {});
    return dos::PathNotFound;
  }
  std::string wanted = Upper(namePart);
  struct Found {
    std::string dosName, hostName;
    size_t layer;
    bool operator<(const Found& o) const {
      return std::tie(dosName, layer, hostName) < std::tie(o.dosName, o.layer, o.hostName);
    }
  };
  std::vector<Found> names;
  for (size_t layer = 0; layer < folders.size(); ++layer) {
    std::vector<std::string> listed;
    if (!os::List(folders[layer], listed)) continue;
    for (const std::string& name : listed) {
      if (!Fits83(name)) continue;
      std::string upper = Upper(name);
      if (!MatchName(wanted, upper)) continue;
      names.push_back({upper, name, layer});
    }
  }
  std::sort(names.begin(), names.end());
  for (size_t i = 0; i < names.size(); ++i) {
    // Names that differ only in case, or stand in both folders: the first is the one.
    if (i > 0 && names[i].dosName == names[i - 1].dosName) continue;
    os::Info st;
    if (!os::Stat(folders[names[i].layer] + "/" + names[i].hostName, st)) continue;
    uint8_t attributes = AttributesOf(st);
    if (names[i].layer > 0 && !(attributes & dos::AttrDirectory)) {
      attributes |= dos::AttrReadOnly;
    }
    // Plain files always match; folders only when asked for.
    if ((attributes & dos::AttrDirectory) && !(attributeMask & dos::AttrDirectory)) continue;
    record.pending.emplace_back(names[i].dosName, attributes);
    record.sizes.push_back(uint32_t(std::min<uint64_t>(st.size, 0x7FFFFFFF)));
  }
  std::vector<std::string> found;
  for (const auto& entry : record.pending) found.push_back(entry.first);
  RecordListing(pattern, attributeMask, found);
  return DosFindNext(record);
}

uint16_t DosFindNext(SearchRecord& record) {
  if (record.next >= record.pending.size()) return dos::NoMoreFiles;
  record.name = record.pending[record.next].first;
  record.attributes = record.pending[record.next].second;
  record.size = record.sizes[record.next];
  ++record.next;
  return 0;
}

void SetStdOutFailing(bool failing) {
  g_stdOutFailing = failing;
}

void CloseAllFiles() {
  ReadyHandles();
  for (int i = 0; i < HandleCount; ++i) {
    if (g_hostFd[i] != os::NoFile) os::Close(g_hostFd[i]);
    g_hostFd[i] = os::NoFile;
    // Whatever was written goes to the backend's storage as a closed file would.
    if (!g_writtenPath[i].empty()) HostFilesChanged(g_writtenPath[i]);
    g_writtenPath[i].clear();
  }
}

}  // namespace machine
