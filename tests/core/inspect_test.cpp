#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

TEST(InspectTool, PrintsTheRecordOfAPathAsJson) {
    brevora::test::TempDir dir;
    const std::string notes = dir.write("notes.md", "# Title\n\"quoted\"\n");
    const brevora::test::ToolRun run = brevora::test::run_inspect(dir, {notes});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Compared as text, so key order and spacing count too. The size 17 is 8 bytes for the first
    // line and 9 for the second, newlines included.
    EXPECT_EQ(run.out, R"({"file_type":"markdown","content":"# Title\n\"quoted\"\n","mime_type":"text/markdown",)"
                       R"("file_name":"notes.md","file_size":17,"language":"markdown","truncated":false})"
                       "\n");
}

TEST(InspectTool, DecodesWithTheBuildsOwnHelperFromTheBuildTree) {
    brevora::test::TempDir dir;
    const std::string tiff = dir.join("photo.tiff");
    ASSERT_EQ(std::system(("convert -size 30x20 xc:red '" + tiff + "'").c_str()), 0);
    const brevora::test::ToolRun run = brevora::test::run_inspect(dir, {tiff});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record.at("file_type"), "image") << record.at("content");
    // The type is that of the decoded picture, not of the TIFF on disk.
    EXPECT_EQ(record.at("mime_type"), "image/jpeg");
}

// The layout comes from the build's own PDF helper, for a PDF under any extension that says nothing else.
TEST(InspectTool, PrintsAPdfsLayoutFromTheBuildsOwnHelper) {
    brevora::test::TempDir dir;
    const std::string pdf = dir.write("scan.bin",
                                      "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                                      "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                                      "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100]>> endobj\n"
                                      "trailer <</Root 1 0 R>>\n%%EOF\n");
    const brevora::test::ToolRun run = brevora::test::run_inspect(dir, {pdf});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json record = nlohmann::json::parse(run.out);
    EXPECT_EQ(record.at("file_type"), "pdf");
    EXPECT_EQ(record.at("mime_type"), "application/pdf");
    const nlohmann::json layout = nlohmann::json::parse(record.at("content").get<std::string>());
    EXPECT_EQ(layout.at("pages"), 1);
    EXPECT_EQ(layout.at("sizes").dump(), "[[200.0,100.0]]");
}

// The font helper runs from the build tree as the decoder does: the record lists the face it read.
TEST(InspectTool, ReadsAFontWithTheBuildsOwnHelper) {
    brevora::test::TempDir dir;
    const std::string font = dir.join("face.otf");
    ASSERT_EQ(std::system(("cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf '" + font + "'").c_str()), 0);
    const brevora::test::ToolRun run = brevora::test::run_inspect(dir, {font});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json record = nlohmann::json::parse(run.out);
    ASSERT_EQ(record.at("file_type"), "font") << record.at("content");
    EXPECT_EQ(nlohmann::json::parse(record.at("content").get<std::string>()).at("list").at(0).at("family"),
              "DejaVu Sans Mono");
}

}  // namespace
