#include "PlainTestSupport.h"

#include <cstdlib>
#include <random>
#include <system_error>

#ifndef ZOR_SOURCE_DIR
 #define ZOR_SOURCE_DIR "."
#endif
#ifndef ZOR_BINARY_DIR
 #define ZOR_BINARY_DIR "."
#endif

namespace zor::test
{
    ScratchDirectory::ScratchDirectory()
    {
        std::random_device rd;
        std::mt19937_64 gen (rd());
        const auto base = std::filesystem::temp_directory_path();

        for (;;)
        {
            auto candidate = base / ("zor-test-" + std::to_string (gen()));
            std::error_code ec;
            if (std::filesystem::create_directory (candidate, ec))
            {
                root = candidate;
                return;
            }
        }
    }

    ScratchDirectory::~ScratchDirectory()
    {
        std::error_code ec;
        std::filesystem::remove_all (root, ec);
    }

    std::filesystem::path sourceDir()
    {
        if (const char* env = std::getenv ("ZOR_SOURCE_DIR"))
            return env;
        return ZOR_SOURCE_DIR;
    }

    std::filesystem::path binaryDir()
    {
        if (const char* env = std::getenv ("ZOR_BINARY_DIR"))
            return env;
        return ZOR_BINARY_DIR;
    }
}
