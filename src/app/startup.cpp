#include "app/startup.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include <QApplication>
#include <QString>
#include <QtGlobal>

#include "app/process.h"
#include "core/constants.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/resources.h"
#include "core/shared_objects.h"
#include "core/trace.h"
#include "hotkey/keyboard_listener_worker.h"
#include "indicator/murvela.h"
#include "recognition/recognition_thread.h"
#include "recognition/vosk_api.h"

namespace murvela {

namespace {

void describe_start_up_failure(const std::string& text) {
    std::fprintf(stderr, "Murvela failed to start: %s\n", text.c_str());
}

// A failure of a start-up step outside the model loading: a description on
// standard error, no record, and exit status 1.
int start_up_failed() {
    describe_start_up_failure(failure_text(std::current_exception()));
    return 1;
}

QtMessageHandler qt_message_handler_before = nullptr;

// Qt reports that it cannot start its platform (no display, a missing or
// broken platform plugin) as a fatal message, after which it would abort.
// That is a start-up failure like any other: the description on one line of
// standard error, and status 1. Every other message goes where Qt would have
// sent it.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (qt_message_handler_before)
            qt_message_handler_before(type, context, message);
        return;
    }
    describe_start_up_failure(message.simplified().toStdString());
    finish_process(1);
}

std::string argument_list(int argc, char** argv) {
    std::string out = "[";
    const auto arguments = platform::command_line_arguments(argc, argv);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            out += ", ";
        out += "'" + arguments[i] + "'";
    }
    return out + "]";
}

// Loads the model and makes the one recognizer. False after the critical
// record.
bool load_model() {
    try {
        vosk::api.set_log_level(-1);
        log_info("Loading Vosk model from: " + MODEL_PATH + "...");
        if (!platform::is_directory(MODEL_PATH)) {
            log_critical("ERROR: Vosk model folder not found at '" + MODEL_PATH + "'");
            return false;
        }
        // The recognizer opens its files by narrow names.
        model = vosk::api.model_new(platform::narrow_file_name(MODEL_PATH).c_str());
        if (!model)
            throw TracedError("Failed to create a model");
        recognizer = vosk::api.recognizer_new(model, static_cast<float>(SAMPLE_RATE));
        if (!recognizer)
            throw TracedError("Failed to create a recognizer");
        vosk::api.recognizer_set_words(recognizer, 0);
        log_info("Model loaded.");
        return true;
    } catch (...) {
        log_critical_trace("ERROR: Failed to load Vosk model: " +
                               failure_text(std::current_exception()),
                           std::current_exception());
        return false;
    }
}

} // namespace

int run_application(int argc, char** argv) {
    QApplication* app = nullptr;
    int exit_code = 0;
    try {
        // The first records of the run, then the settings store's names, given
        // before the application object exists.
        log_info("-----------------------------------------");
        log_info("Application starting...");
        log_info(std::string("Frozen: ") + (is_frozen() ? "True" : "False"));
        log_info("Arguments: " + argument_list(argc, argv));
        log_info("Executable: " + platform::executable_path());
        std::error_code ec;
        log_info("Working directory: " + std::filesystem::current_path(ec).string());
        log_info("Attempting to set Org/App Name for QSettings...");
        QApplication::setOrganizationName(QStringLiteral("MyCompany"));
        QApplication::setApplicationName(QStringLiteral("Murvela"));
        log_info("QSettings Org: " + QApplication::organizationName().toStdString() +
                 ", App: " + QApplication::applicationName().toStdString());
    } catch (...) {
        return start_up_failed();
    }

    // The model and the recognizer; the program ends here without them.
    if (!load_model())
        return 1;

    try {
        // The application object, which lives until the process ends.
        qt_message_handler_before = qInstallMessageHandler(on_qt_message);
        static int qt_argc = argc;
        app = new QApplication(qt_argc, argv);
        app->setQuitOnLastWindowClosed(false);

        // The indicator window, which lives until the process ends.
        widget = new Murvela();

        // The hotkey worker; it reads and parses the stored hotkey at once.
        keyboard_listener_worker = new KeyboardListenerWorker();

        // Wire the worker to the indicator. The worker emits on the hook
        // thread: each emission reaches its slot queued, on the GUI thread,
        // in order.
        QObject::connect(keyboard_listener_worker, &KeyboardListenerWorker::activate_signal, widget,
                         &Murvela::activate_widget);
        QObject::connect(keyboard_listener_worker, &KeyboardListenerWorker::deactivate_signal,
                         widget, &Murvela::deactivate_widget);

        // Start the listener thread, a plain background thread that is never
        // waited for (a std::thread starts when it is made).
        std::thread([] { keyboard_listener_worker->run(); }).detach();

        // Show the indicator, then log that start-up is done.
        widget->show();

        log_info("Application started. Icon added to tray. Widget shown.");

        // The start-up pulse (two pulses), then log how the program runs.
        widget->pulse_widget();

        log_info(is_frozen() ? "Running as executable." : "Running as script.");

        // Run the event loop until the tray menu's exit entry ends it.
        exit_code = app->exec();
    } catch (...) {
        return start_up_failed();
    }

    // Shutdown: stop the listener and recognition, quit the application.
    try {
        log_info("Attempting shutdown sequence...");
        keyboard_listener_worker->stop();
        stop_recognition_thread();
        if (QApplication::instance()) {
            log_info("Calling app.quit()...");
            QApplication::quit();
        }
        log_info("Exiting with code " + std::to_string(exit_code) + ".");
    } catch (...) {
        log_critical_trace("Unhandled exception in main: " + failure_text(std::current_exception()),
                           std::current_exception());
        exit_code = 1;
    }

    // The final clean-up repeats both stops, each guarded so that a failure
    // is logged and the next step still runs.
    log_info("Executing final finally block...");
    if (keyboard_listener_worker) {
        try {
            keyboard_listener_worker->stop();
        } catch (...) {
            log_error("Error stopping kbd listener in final finally: " +
                      failure_text(std::current_exception()));
        }
    }
    try {
        stop_recognition_thread();
    } catch (...) {
        log_error("Error stopping vosk thread in final finally: " +
                  failure_text(std::current_exception()));
    }
    try {
        if (QApplication::instance()) {
            log_info("Calling app.quit() in final finally...");
            QApplication::quit();
        }
    } catch (...) {
        log_error("Error quitting app in final finally: " + failure_text(std::current_exception()));
    }
    log_info("Final exit with code " + std::to_string(exit_code) + ".");
    return exit_code;
}

} // namespace murvela
