/*
 * Checks two pure text steps of recognition: taking the "text" member out of a JSON result, and
 * wording PortAudio errors. Tables of cases feed recognized_text_of() and port_audio_error_text()
 * directly. Only the last test loads the PortAudio library, whose own wording it compares.
 */
#include <gtest/gtest.h>

#include <string>

#include "recognition/capture_stream.h"
#include "recognition/portaudio_api.h"
#include "recognition/recognition_thread.h"

using namespace murvela;

TEST(FinalResult, ReadsTheTextMemberWhateverTheFormatting) {
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {"{\n  \"text\" : \"привет\"\n}", "привет"},
        {"{\"text\": \"\"}", ""},
        {"{\"text\": \"\\u043f\\u0440\\u0438\\u0432\\u0435\\u0442 \\ud83d\\ude00\"}", "привет 😀"},
        {"{\"partial\": \"привет\"}", ""},
        {"{}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recognized_text_of(c.json), c.text) << c.json;
}

TEST(FinalResult, RejectsWhatIsNotAJsonObjectWithText) {
    // A "text" that is present but not a string is refused, unlike a missing one. In the UTF-8
    // case \xd0\xbf is a valid letter, while \xff can occur nowhere in UTF-8.
    const struct {
        const char* json;
        const char* message_part;
    } cases[] = {
        {"text: hello", "not JSON"},
        {"{\"text\": \"привет\"", "not JSON"},
        {"", "not JSON"},
        {"[\"привет\"]", "not a JSON object"},
        {"{\"text\": \"\xd0\xbf\xff\"}", "not valid UTF-8"},
        {"{\"text\": 5}", "not a string"},
        {nullptr, "no final result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json ? c.json : "(null)");
        try {
            recognized_text_of(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

// "TEXT" is passed in as the library's wording, so the layout is tested without loading PortAudio.
// An empty context also drops its colon, and without a code the context stands alone.
TEST(PortAudioErrorText, IsBuiltFromContextCodeAndHostError) {
    const HostErrorInfo busy{"ALSA", -16, "Device or resource busy"};
    const struct {
        std::string message;
        std::optional<PaError> code;
        std::optional<HostErrorInfo> host;
        const char* text;
    } cases[] = {
        {"Error querying device -1", std::nullopt, std::nullopt, "Error querying device -1"},
        {"Error opening CaptureStream", paInvalidSampleRate, std::nullopt,
         "Error opening CaptureStream: TEXT [PaErrorCode -9997]"},
        {"", paInvalidSampleRate, std::nullopt, "TEXT [PaErrorCode -9997]"},
        {"Error starting stream", paUnanticipatedHostError, busy,
         "Error starting stream: TEXT [PaErrorCode -9999]: 'Device or resource busy' "
         "[ALSA error -16]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(port_audio_error_text(c.message, c.code, "TEXT", c.host), c.text);
}

TEST(PortAudioErrorText, QuotesTheLibrarysTextForTheCode) {
    std::string error;
    // Loading must come first, because the expected wording is the library's own.
    ASSERT_TRUE(pa::load(error)) << error;
    const PortAudioError e("Error starting stream", paInvalidSampleRate);
    EXPECT_STREQ(e.what(), "Error starting stream: Invalid sample rate [PaErrorCode -9997]");
    EXPECT_EQ(e.code(), paInvalidSampleRate);
    EXPECT_STREQ(PortAudioError("Could not obtain stream info").what(),
                 "Could not obtain stream info");
}
