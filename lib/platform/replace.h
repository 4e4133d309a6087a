// Replacing files whole, and the locks of a read-modify-write: of a folder, and of a file that is
// itself replaced. Implemented in replace_posix.cpp.
#ifndef LIB_PLATFORM_REPLACE_H_
#define LIB_PLATFORM_REPLACE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/platform/descriptor.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"

namespace platform {

// A run that only tells what it would change. Once a report is set, no ReplacementFile makes a
// file or puts one in place, and no Folder removes an entry or stores attributes: each Commit
// tells `report` "would write" (no old file), "would replace" or "unchanged" (the new content
// equals the old byte for byte) with the file's path, and each Remove "would remove". For the
// whole process, as a run's options are: set once at start-up, before any thread.
using DryRunReport = std::function<void(std::string_view what, const std::string& path)>;
void SetDryRun(DryRunReport report);
bool IsDryRun();
// Tells the report `what` of `path`; nothing in a real run.
void TellDryRun(std::string_view what, const std::string& path);

// Replaces a file only when its new content is complete: the content goes to an unnamed
// temporary file in the target's folder (O_TMPFILE), which Commit syncs, links in under a hidden
// name ("." + name + ".vitrine-" + six characters) and renames over the target. Where the file system has
// no unnamed files, the hidden name is made with the new file instead. So a run killed before Commit leaves
// nothing behind on most file systems, and until Commit succeeds the old file stays exactly as it
// was. One killed within Commit, or where the name is made with the file, leaves the hidden name;
// Open removes what killed runs left so of the same target: files under its hidden names that are
// the runner's, have no other link and that no writer holds (every new file is locked from before
// it has a name until it has the target's). A new file's mode is 0666 less the umask the process started
// with (StartUpUmask); a replacement keeps the old file's mode less the group and other write bits
// that umask takes. A target that is a symbolic link is never written
// through: Open refuses it with ELOOP and leaves the link and what it points to alone. Abandon
// (or the destructor without Commit) drops the new content. After KeepEqualOld, a new content that
// equals the old file byte for byte is dropped too, and the old file stays untouched, its time
// included, so that mirrors that copy by time copy only what changed; the new file is then made
// only at the first byte that differs; Open still refuses a folder without write access, and a
// failure to make the file there after all comes from Write or Commit. From Open on, the target's folder is held
// open: everything happens in that folder, whatever becomes of the path to it. The calls on the
// new file and its folder go through CurrentFileSystem().
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Starts the new content of `target` (resolved case-blind). 0 or the errno: ELOOP for a
  // symbolic link, EISDIR for a folder, else why no file can be made in its folder.
  int Open(std::string_view target);
  // The same for `name` of `folder` (a name that may have a folder part, relative to it).
  int Open(const Folder& folder, std::string_view name);
  bool IsOpen() const { return file_.IsOpen() || deferred_; }

  // From the next Open on, a content equal to the old file's leaves the old file in place: for
  // files whose time tells visitors and mirrors when they changed.
  void KeepEqualOld() { keep_equal_old_ = true; }
  // From the next Open on, Commit syncs neither the new file nor its folder: for a file that only
  // saves work, whose loss in a crash costs that work once more and whose damage its reader
  // detects (the digest cache, with its seal). Every other process still sees the old file or the
  // new one, whole.
  void WithoutSync() { sync_ = false; }
  // From the next Open on, the last component of the name is taken byte for byte, not resolved
  // case-blind: for the files a program names itself, where an entry that differs only by case
  // is another file and is never replaced.
  void ExactName() { exact_name_ = true; }
  // From the next Open on, the new file gets the stored attributes `attributes` (hidden, system,
  // archive; see Folder::SetAttributes) as soon as it is made, before any name leads to it: a file
  // that must stay hidden (descript.ion) is never seen under its own name without them. A file
  // system that cannot store them stores nothing, as SetAttributes does.
  void GiveStoredAttributes(std::uint8_t attributes) { stored_attributes_ = attributes; }

  int Write(std::string_view data);  // 0 or the errno
  // Sync, link in, rename, sync the folder; 0 or the errno (then abandoned). After a failed Write
  // the error of that Write: an incomplete content is never put in place. With KeepEqualOld, 0
  // without any of that when the content equals the old file's.
  int Commit();
  void Abandon();
  // The target as resolved: a path for Open(target), a name relative to the folder for
  // Open(folder, name).
  const std::string& TargetPath() const { return target_; }

 private:
  int OpenIn(int folder_fd, std::string_view name);
  int MakeNewFile();
  int StopDeferring();
  int LinkIn();
  bool SameAsOld(std::string_view data);
  bool OldAtItsEnd();
  File file_;  // the new file, made at the first byte that differs from the old file's
  // The old file, read along with each Write while the new content has equalled it so far;
  // closed at the first difference.
  Descriptor old_;
  std::string old_bytes_;
  bool deferred_ = false;          // no new file yet: the content so far equals the old one's
  std::uint64_t equal_bytes_ = 0;  // the bytes of the old file written again so far
  bool keep_equal_old_ = false;
  bool old_differs_ = false;  // in a dry run: the content has left the old file's, or there is none
  bool sync_ = true;
  bool exact_name_ = false;
  std::uint8_t stored_attributes_ = 0;
  Descriptor folder_;  // the target's folder
  std::string target_;
  std::string name_;     // the target's last component, as spelled on disk
  std::string temp_;     // the hidden name in folder_, once there is one
  int write_error_ = 0;  // the first failed Write's errno
};

// The replacements of many files made durable together, for a run that replaces a file or three in
// each folder of a tree: while one is alive on a thread, a replacement that thread commits still
// has its data on disk before its rename, but the rename is made durable not by a sync of its
// folder each time, which commits the file system's journal once a file, but by one sync of each
// file system the thread renamed on when the object ends. Until then a power cut may lose a
// rename, which leaves the old file, whole; a kill loses nothing, the renames are made. One a
// thread at a time: one made while another is alive there changes nothing.
class DurableTogether {
 public:
  DurableTogether();
  // Syncs the file systems; a failure there leaves every file in place, as a failed sync of a
  // folder does, and is not told.
  ~DurableTogether();
  DurableTogether(const DurableTogether&) = delete;
  DurableTogether& operator=(const DurableTogether&) = delete;

 private:
  bool active_ = false;
};

// An exclusive lock on a folder, for a read-modify-write of a file in it that is replaced by
// rename: the file itself changes with every replacement, the folder stays, and the lock leaves
// nothing on disk. The lock is flock(2) on a fresh open of the folder, advisory: it holds between
// the programs (and the handles) that take it. Released by Unlock, the destructor or the end of
// the process.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { Unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits until this process holds the lock of `folder` (empty: the current folder). 0, or the
  // errno when the folder cannot be opened or its file system refuses the lock; nothing is held then.
  int Lock(std::string_view folder);
  // The same for an open folder.
  int Lock(const Folder& folder);
  void Unlock() { fd_.Close(); }  // closing releases the lock
  bool IsLocked() const { return fd_.IsOpen(); }

 private:
  int Hold(Descriptor fd);
  Descriptor fd_;
};

// An exclusive lock on a file that is itself replaced whole by renaming a new file over it: the
// lock is on the file the name refers to when the lock is granted, so a run that opened the old
// file retries on the new one. The lock ends with the object (or the process); no lock file is
// left behind.
class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile() { Unlock(); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens `path` (exact name), creating it empty with mode 0600 when missing, and takes the
  // lock without waiting. 0, EWOULDBLOCK when another process holds the lock, or the errno.
  int TryLock(std::string_view path);
  // The same for `name` of `folder`.
  int TryLock(const Folder& folder, std::string_view name);
  bool IsLocked() const { return fd_.IsOpen(); }

  // The whole content of the locked file into *content; 0 or the errno.
  int ReadAll(std::string* content) const;

  void Unlock() { fd_.Close(); }

 private:
  int TryLockIn(int folder_fd, const std::string& name);
  Descriptor fd_;
};

}  // namespace platform

#endif  // LIB_PLATFORM_REPLACE_H_
