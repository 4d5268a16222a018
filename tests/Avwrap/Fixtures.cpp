#include "Fixtures.hpp"

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace avwrap::test {

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "avwrap-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

namespace {

int spawnAndWait(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

int run(const std::vector<std::string>& arguments)
{
    return spawnAndWait(arguments, nullptr);
}

bool ffmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all { "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y" };
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run(all) == 0;
}

std::string ffprobe(const std::vector<std::string>& arguments)
{
    TemporaryDirectory directory;
    std::string output = directory.file("probe.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all { "ffprobe", "-hide_banner", "-loglevel", "error" };
    all.insert(all.end(), arguments.begin(), arguments.end());
    spawnAndWait(all, &actions);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream stream(output);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

StandardOutputCapture::StandardOutputCapture()
{
    std::fflush(stdout);
    std::string pattern = (std::filesystem::temp_directory_path() / "avwrap-stdout-XXXXXX").string();
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        std::abort();
    m_path = pattern;
    m_savedDescriptor = dup(1);
    dup2(descriptor, 1);
    close(descriptor);
}

StandardOutputCapture::~StandardOutputCapture()
{
    finish();
}

std::string StandardOutputCapture::finish()
{
    if (m_finished)
        return {};
    m_finished = true;
    std::fflush(stdout);
    dup2(m_savedDescriptor, 1);
    close(m_savedDescriptor);
    std::ifstream stream(m_path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    std::filesystem::remove(m_path);
    return text.str();
}

std::size_t countOccurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto position = text.find(part); position != std::string::npos; position = text.find(part, position + part.size()))
        ++count;
    return count;
}

}

namespace avwrap::test {

std::shared_ptr<Frame> makePackedFrame(int width, int height, PixelFormat format, std::int64_t pts, int seed)
{
    auto frame = Frame::make();
    frame->setWidth(width);
    frame->setHeight(height);
    frame->setPixelFormat(format);
    frame->setPts(pts);
    frame->buffer(32);
    AVFrame* native = frame->pointer();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = native->data[0] + y * native->linesize[0];
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(255);
            row[x * 4 + 1] = static_cast<std::uint8_t>(x * 7 + seed * 13);
            row[x * 4 + 2] = static_cast<std::uint8_t>(y * 5 + seed * 3);
            row[x * 4 + 3] = static_cast<std::uint8_t>((x ^ y) + seed);
        }
    }
    return frame;
}

std::shared_ptr<Frame> makePlanarFrame(int width, int height, std::int64_t pts, int seed)
{
    auto frame = Frame::make();
    frame->setWidth(width);
    frame->setHeight(height);
    frame->setPixelFormat(PixelFormat(AV_PIX_FMT_YUV420P));
    frame->setPts(pts);
    frame->buffer(32);
    AVFrame* native = frame->pointer();
    for (int plane = 0; plane < 3; ++plane) {
        int planeWidth = plane ? width / 2 : width;
        int planeHeight = plane ? height / 2 : height;
        for (int y = 0; y < planeHeight; ++y) {
            std::uint8_t* row = native->data[plane] + y * native->linesize[plane];
            for (int x = 0; x < planeWidth; ++x)
                row[x] = static_cast<std::uint8_t>(x * (plane + 1) + y * 3 + seed * 11);
        }
    }
    return frame;
}

}
