#pragma once

// A full disk for SQLite, where a real one cannot be had (CI runs in a container that may not
// mount a small tmpfs): while a ScopedFullDiskSqlite exists, SQLite's default file system is a
// shim over the one before it, which writes nothing into the files below one folder, answering
// every write and every growth there with SQLITE_FULL, as the unix one does when the disk has
// no space left (ENOSPC). Reads, locks and everything else go to the real files.

#include <juce_core/juce_core.h>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace zor::test
{
    class ScopedFullDiskSqlite
    {
    public:
        explicit ScopedFullDiskSqlite (const juce::File& folderOnTheFullDisk)
        {
            sqlite3_initialize();
            auto& s = state();
            s.folder = folderOnTheFullDisk.getFullPathName() + "/";
            s.real = sqlite3_vfs_find (nullptr);
            s.writesRefused = 0;

            std::memset (&s.vfs, 0, sizeof (s.vfs));
            s.vfs = *s.real; // every call not overridden goes to the real one (pAppData included)
            s.vfs.zName = "zor-full-disk";
            s.vfs.szOsFile = (int) sizeof (File) + s.real->szOsFile;
            s.vfs.xOpen = open;
            s.vfs.pNext = nullptr;
            sqlite3_vfs_register (&s.vfs, 1);
        }

        ~ScopedFullDiskSqlite()
        {
            auto& s = state();
            sqlite3_vfs_unregister (&s.vfs);
            sqlite3_vfs_register (s.real, 1);
        }

        /** How many writes were refused so far. */
        static int writesRefused() noexcept { return state().writesRefused; }

    private:
        struct File
        {
            sqlite3_file base;
            sqlite3_file* real;
            bool onFullDisk;
        };

        struct State
        {
            sqlite3_vfs vfs {};
            sqlite3_vfs* real = nullptr;
            juce::String folder;
            std::atomic<int> writesRefused { 0 };
        };

        static State& state()
        {
            static State s;
            return s;
        }

        static sqlite3_file* realOf (sqlite3_file* f) { return reinterpret_cast<File*> (f)->real; }

        static int refuse (sqlite3_file* f)
        {
            if (! reinterpret_cast<File*> (f)->onFullDisk)
                return SQLITE_OK;

            ++state().writesRefused;
            return SQLITE_FULL;
        }

        static int close (sqlite3_file* f)
        {
            const int rc = realOf (f)->pMethods->xClose (realOf (f));
            f->pMethods = nullptr;
            return rc;
        }

        static int read (sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf (f)->pMethods->xRead (realOf (f), b, n, o); }

        static int write (sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
        {
            if (const int rc = refuse (f); rc != SQLITE_OK)
                return rc;

            return realOf (f)->pMethods->xWrite (realOf (f), b, n, o);
        }

        static int truncate (sqlite3_file* f, sqlite3_int64 size)
        {
            sqlite3_int64 now = 0;

            if (reinterpret_cast<File*> (f)->onFullDisk && realOf (f)->pMethods->xFileSize (realOf (f), &now) == SQLITE_OK && size > now)
                return refuse (f);

            return realOf (f)->pMethods->xTruncate (realOf (f), size);
        }

        static int sync (sqlite3_file* f, int flags) { return realOf (f)->pMethods->xSync (realOf (f), flags); }
        static int fileSize (sqlite3_file* f, sqlite3_int64* size) { return realOf (f)->pMethods->xFileSize (realOf (f), size); }
        static int lock (sqlite3_file* f, int l) { return realOf (f)->pMethods->xLock (realOf (f), l); }
        static int unlock (sqlite3_file* f, int l) { return realOf (f)->pMethods->xUnlock (realOf (f), l); }
        static int checkReservedLock (sqlite3_file* f, int* out) { return realOf (f)->pMethods->xCheckReservedLock (realOf (f), out); }

        static int fileControl (sqlite3_file* f, int op, void* arg)
        {
            // Growing a file ahead of its writes is a write too.
            if (op == SQLITE_FCNTL_SIZE_HINT && reinterpret_cast<File*> (f)->onFullDisk)
                return refuse (f);

            return realOf (f)->pMethods->xFileControl (realOf (f), op, arg);
        }

        static int sectorSize (sqlite3_file* f) { return realOf (f)->pMethods->xSectorSize (realOf (f)); }
        static int deviceCharacteristics (sqlite3_file* f) { return realOf (f)->pMethods->xDeviceCharacteristics (realOf (f)); }

        static int shmMap (sqlite3_file* f, int page, int size, int extend, void volatile** p)
        {
            return realOf (f)->pMethods->xShmMap (realOf (f), page, size, extend, p);
        }

        static int shmLock (sqlite3_file* f, int offset, int n, int flags) { return realOf (f)->pMethods->xShmLock (realOf (f), offset, n, flags); }
        static void shmBarrier (sqlite3_file* f) { realOf (f)->pMethods->xShmBarrier (realOf (f)); }
        static int shmUnmap (sqlite3_file* f, int deleteFlag) { return realOf (f)->pMethods->xShmUnmap (realOf (f), deleteFlag); }

        static int fetch (sqlite3_file* f, sqlite3_int64 o, int n, void** p)
        {
            // No memory-mapped pages: every write goes through write() above.
            *p = nullptr;
            juce::ignoreUnused (f, o, n);
            return SQLITE_OK;
        }

        static int unfetch (sqlite3_file* f, sqlite3_int64 o, void* p)
        {
            juce::ignoreUnused (f, o, p);
            return SQLITE_OK;
        }

        static const sqlite3_io_methods* methods()
        {
            static const sqlite3_io_methods m = { 3, close, read, write, truncate, sync, fileSize, lock, unlock,
                                                  checkReservedLock, fileControl, sectorSize, deviceCharacteristics,
                                                  shmMap, shmLock, shmBarrier, shmUnmap, fetch, unfetch };
            return &m;
        }

        static int open (sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
        {
            auto& s = state();
            auto* file = reinterpret_cast<File*> (f);
            file->base.pMethods = nullptr;
            file->real = reinterpret_cast<sqlite3_file*> (file + 1);
            file->onFullDisk = name != nullptr && juce::String::fromUTF8 (name).startsWith (s.folder);

            const int rc = s.real->xOpen (s.real, name, file->real, flags, outFlags);

            if (file->real->pMethods != nullptr)
                file->base.pMethods = methods();

            return rc;
        }
    };
}
