import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevane

// Reply suggestions from an endpoint the user chooses: the switch, the base
// URL, the model and the key live in the AI store; the fields edit it as the
// user types and Save stores them.
SettingsPage {
    id: root

    required property PreferencesModel prefs
    readonly property AIPaneModel ai: prefs.ai
    readonly property AIStore store: ai.store

    title: prefs.page.title
    subtitle: prefs.page.subtitle
    symbol: prefs.page.symbol
    tintName: prefs.page.tint

    SettingsSection {
        objectName: "aiSettingsCard"
        label: "Smart replies: bring your own model"
        symbol: "sparkles"
        tintName: "teal"

        SettingsToggle {
            objectName: "aiEnabled"
            text: "Enable AI reply suggestions"
            checked: root.store.enabled
            onToggled: on => root.store.enabled = on
        }
        TextField {
            objectName: "aiBaseURL"
            Layout.fillWidth: true
            placeholderText: "Base URL"
            Accessible.name: "Base URL"
            text: root.store.baseURL
            onTextEdited: root.store.baseURL = text
        }
        TextField {
            objectName: "aiModel"
            Layout.fillWidth: true
            placeholderText: "Model"
            Accessible.name: "Model"
            text: root.store.model
            onTextEdited: root.store.model = text
        }
        TextField {
            objectName: "aiKey"
            Layout.fillWidth: true
            placeholderText: "API key"
            Accessible.name: "API key"
            echoMode: TextInput.Password
            text: root.store.apiKey
            onTextEdited: root.store.apiKey = text
        }
        SettingsNote {
            objectName: "aiWithheldNote"
            visible: root.ai.withheldNoteVisible
            tone: "warning"
            text: root.ai.withheldNote
        }
        StatusLine {
            objectName: "aiEndpointStatus"
            Layout.fillWidth: true
            visible: root.ai.statusVisible
            status: root.ai.statusGranted ? "granted" : "missing"
            text: root.ai.statusText
        }
    }

    SettingsSection {
        objectName: "aiWorksWithCard"
        label: "Works with"
        symbol: "point.3.connected.trianglepath.dotted"
        tintName: "gray"

        SettingsNote {
            objectName: "aiHelp"
            text: "Your key stays on this computer and is sent only to the endpoint you enter. Works with any OpenAI-compatible API:\n• Local (free, on-device): http://localhost:11434/v1 (Ollama), key can be anything\n• Anthropic: https://api.anthropic.com/v1 · model claude-haiku-4-5-20251001\n• OpenAI: https://api.openai.com/v1 · model gpt-4o-mini\n• Groq / OpenRouter: their base URL + key"
        }
        RowLayout {
            Layout.fillWidth: true
            Item {
                Layout.fillWidth: true
            }
            SaveButton {
                objectName: "aiSave"
                announcer: root.prefs
                saveAction: () => root.ai.save()
            }
        }
    }
}
