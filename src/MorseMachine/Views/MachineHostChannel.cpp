/*
 * Builds the script a machine page runs at document creation: Qt's web channel library followed by
 * a shim that defines window.machineHost. The shim tries to connect at once and, failing that,
 * every 10 ms until it succeeds or about two seconds have gone by. Once the channel's "machine"
 * object arrives, the queued messages are posted first and later ones go straight through.
 */
#include "MorseMachine/Views/MachineHostChannel.h"

#include <QFile>
#include <QLoggingCategory>

namespace kestrune::MachineHostChannel {

namespace {

Q_LOGGING_CATEGORY(channelLog, "com.vantorel.kestrune.machine")

constexpr const char* hostShim = R"JS(
(function () {
  if (window.machineHost) return;
  var queue = [];
  var target = null;
  function deliver(message) { if (target) target.post(message); else queue.push(message); }
  Object.defineProperty(window, 'machineHost', {
    value: Object.freeze({
      post: function (message) {
        var copy;
        try { copy = JSON.parse(JSON.stringify(message)); } catch (e) { return; }
        if (copy === undefined) return;
        deliver(copy);
      }
    })
  });
  function connect() {
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return false;
    new QWebChannel(qt.webChannelTransport, function (channel) {
      target = channel.objects.machine;
      var waiting = queue;
      queue = [];
      for (var i = 0; i < waiting.length; i++) target.post(waiting[i]);
    });
    return true;
  }
  if (!connect()) {
    var tries = 0;
    var timer = setInterval(function () {
      if (connect() || ++tries > 200) clearInterval(timer);
    }, 10);
  }
})();
)JS";

// When the resource cannot be opened this warns and gives an empty string, so the caller's script
// then holds the shim alone.
QString webChannelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(channelLog, "the web channel script is missing");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

QWebEngineScript documentScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's own scripts share this world's globals; from an isolated world they would not see
    // window.machineHost.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

QWebEngineScript script() {
    // The library goes first because the shim may construct a QWebChannel as soon as it runs.
    return documentScript(QStringLiteral("kestrune-channel"),
                          webChannelLibrary() + QString::fromUtf8(hostShim));
}

} // namespace kestrune::MachineHostChannel
