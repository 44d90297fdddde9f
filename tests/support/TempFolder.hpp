#pragma once

#include <string>
#include <vector>

namespace norvale::test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the holder goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points XDG_DATA_HOME (and the other XDG folders) at a fresh temporary folder
// for the life of the holder, and puts the previous values back afterwards.
class TempStateHome {
public:
    TempStateHome();
    ~TempStateHome();

    const std::string& dataHome() const { return dataHome_; }
    // The application's state folder inside it.
    std::string stateFolder() const;
    std::string stateFile(const std::string& name) const { return stateFolder() + "/" + name; }

private:
    TempFolder root_;
    std::string dataHome_;
    std::string saved_[3];
    bool had_[3] = {};
};

// Whole-file helpers for fixtures.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
bool fileExists(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);

}  // namespace norvale::test
