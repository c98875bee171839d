import QtQuick
import QtQuick.Layouts
import Brevane

// The application's icon, the version and the credit for the now-playing engine.
SettingsPage {
    id: root

    required property PreferencesModel prefs
    readonly property AboutPaneModel about: prefs.about

    title: prefs.page.title
    subtitle: prefs.page.subtitle
    symbol: prefs.page.symbol
    tintName: prefs.page.tint

    SystemPalette {
        id: appearance
    }

    SettingsSection {
        objectName: "aboutCard"
        label: "About"
        symbol: "info.circle.fill"
        tintName: "gray"

        AppIcon {
            objectName: "aboutIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Version"
                color: appearance.windowText
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "aboutVersion"
                text: root.about.versionString
                textFormat: Text.PlainText
                color: appearance.placeholderText
            }
        }
        Text {
            objectName: "aboutCredit"
            Layout.fillWidth: true
            text: root.about.creditLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: appearance.placeholderText
        }
    }
}
