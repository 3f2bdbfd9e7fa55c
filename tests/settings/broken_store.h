// Settings stores that cannot be written, not even by root: something else
// stands where the store's folder or file belongs. While a BrokenStore lives
// the store of a default QSettings handle is broken that way; its destructor
// puts back an empty, working store.
#pragma once

#include <QSettings>
#include <filesystem>
#include <fstream>
#include <string>

namespace murvela::test {

enum class Breakage { FileForFolder, FolderForFile };

class BrokenStore {
  public:
    explicit BrokenStore(Breakage how) {
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder().parent_path());
        switch (how) {
        case Breakage::FileForFolder:
            std::ofstream(folder()) << "not a folder\n";
            break;
        case Breakage::FolderForFile:
            std::filesystem::create_directories(file());
            break;
        }
    }
    ~BrokenStore() {
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        QSettings settings;
        settings.clear();
        settings.sync();
    }
    BrokenStore(const BrokenStore&) = delete;
    BrokenStore& operator=(const BrokenStore&) = delete;

    static std::string file() { return QSettings().fileName().toStdString(); }

  private:
    static std::filesystem::path folder() { return std::filesystem::path(file()).parent_path(); }
};

} // namespace murvela::test
