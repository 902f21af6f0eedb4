<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>velmora::ShowMessage</name>
    <message>
        <source>unexpected error</source>
        <translation>unexpected error</translation>
    </message>
</context>
<context>
    <name>velmora::TAboutBox</name>
    <message>
        <source>バージョン情報</source>
        <translation>About Velmora</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>プログラムのアイコン</source>
        <translation>Program icon</translation>
    </message>
</context>
<context>
    <name>velmora::TCancelDialog</name>
    <message>
        <source>処理中です</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>キャンセル(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>進行状況</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>velmora::TColorDialog</name>
    <message>
        <source>Select Color</source>
        <translation>Select Colour</translation>
    </message>
</context>
<context>
    <name>velmora::TLevelDialog</name>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>キャンセル(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>レベル</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>強</source>
        <translation>strong</translation>
    </message>
    <message>
        <source>弱</source>
        <translation>weak</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>velmora::TMainWindow</name>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Open…</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Save…</translation>
    </message>
    <message>
        <source>&amp;Fullsize</source>
        <translation>&amp;Full Size</translation>
    </message>
    <message>
        <source>&amp;Preview</source>
        <translation>&amp;Preview</translation>
    </message>
    <message>
        <source>ライブプレビュー</source>
        <translation>&amp;Live Preview</translation>
    </message>
    <message>
        <source>カラーマネジメント(&amp;G)</source>
        <translation>Colour-managed vie&amp;w</translation>
    </message>
    <message>
        <source>Spot&amp;Marker</source>
        <translation>S&amp;pot Marker</translation>
    </message>
    <message>
        <source>[処理前] の表示も変える(&amp;A)</source>
        <translation>&amp;Apply to the Src View Too</translation>
    </message>
    <message>
        <source>標準(&amp;D)</source>
        <translation>Stan&amp;dard</translation>
    </message>
    <message>
        <source>白黒(&amp;K)</source>
        <translation>Blac&amp;k and White</translation>
    </message>
    <message>
        <source>execute 600xN</source>
        <translation>Make 600×N</translation>
    </message>
    <message>
        <source>execute 800xN</source>
        <translation>Make 800×N</translation>
    </message>
    <message>
        <source>execute 1200xN</source>
        <translation>Make 1200×N</translation>
    </message>
    <message>
        <source>execute 1600xN</source>
        <translation>Make 1600×N</translation>
    </message>
    <message>
        <source>execute 1800xN</source>
        <translation>Make 1800×N</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>鮮やか(&amp;V)</source>
        <translation>&amp;Vivid</translation>
    </message>
    <message>
        <source>まったり(&amp;M)</source>
        <translation>&amp;Mattari (Mellow)</translation>
    </message>
    <message>
        <source>みやび(&amp;J)</source>
        <translation>M&amp;iyabi (Elegant)</translation>
    </message>
    <message>
        <source>セピア(&amp;S)</source>
        <translation>&amp;Sepia</translation>
    </message>
    <message>
        <source>鶯(&amp;U)</source>
        <translation>&amp;Uguisu (Warbler Green)</translation>
    </message>
    <message>
        <source>「○色」っぽい(&amp;C)</source>
        <translation>Tint with a &amp;Colour…</translation>
    </message>
    <message>
        <source>execute 2000xN</source>
        <translation>Make 2000×N</translation>
    </message>
    <message>
        <source>execute 2400xN</source>
        <translation>Make 2400×N</translation>
    </message>
    <message>
        <source>左回りに回転(&amp;L)</source>
        <translation>Rotate &amp;Left</translation>
    </message>
    <message>
        <source>右回りに回転(&amp;R)</source>
        <translation>Rotate &amp;Right</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;About Velmora</translation>
    </message>
    <message>
        <source>Deep &amp;Red</source>
        <translation>Deep &amp;Red</translation>
    </message>
    <message>
        <source>Deep &amp;Green</source>
        <translation>Deep &amp;Green</translation>
    </message>
    <message>
        <source>Deep &amp;Blue</source>
        <translation>Deep &amp;Blue</translation>
    </message>
    <message>
        <source>Deep &amp;3Colors</source>
        <translation>Deep &amp;3 Colours</translation>
    </message>
    <message>
        <source>Deep &amp;Yellow</source>
        <translation>Deep &amp;Yellow</translation>
    </message>
    <message>
        <source>e&amp;Xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>&amp;Original</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>&amp;Square</translation>
    </message>
    <message>
        <source>4:3</source>
        <translation>4:3</translation>
    </message>
    <message>
        <source>3:4</source>
        <translation>3:4</translation>
    </message>
    <message>
        <source>3:2</source>
        <translation>3:2</translation>
    </message>
    <message>
        <source>2:3</source>
        <translation>2:3</translation>
    </message>
    <message>
        <source>16:9</source>
        <translation>16:9</translation>
    </message>
    <message>
        <source>9:16</source>
        <translation>9:16</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Long</source>
        <translation>Long</translation>
    </message>
    <message>
        <source>Mid.</source>
        <translation>Mid.</translation>
    </message>
    <message>
        <source>Short</source>
        <translation>Short</translation>
    </message>
    <message>
        <source>Density</source>
        <translation>Density</translation>
    </message>
    <message>
        <source>Dense</source>
        <translation>Dense</translation>
    </message>
    <message>
        <source>Thin</source>
        <translation>Thin</translation>
    </message>
    <message>
        <source>Spot</source>
        <translation>Spot</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>Chromatic</source>
        <translation>Chromatic</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Reverse</source>
        <translation>Reverse</translation>
    </message>
    <message>
        <source>Twist</source>
        <translation>Twist</translation>
    </message>
    <message>
        <source>JPEG Quality</source>
        <translation>JPEG Quality</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Src</source>
        <translation>Src</translation>
    </message>
    <message>
        <source>Dst</source>
        <translation>Dst</translation>
    </message>
    <message>
        <source>Params</source>
        <translation>Params</translation>
    </message>
    <message>
        <source>Zooming Option</source>
        <translation>Zooming Options</translation>
    </message>
    <message>
        <source>Save Option</source>
        <translation>Save Options</translation>
    </message>
    <message>
        <source>Linear light</source>
        <translation>Linear light</translation>
    </message>
    <message>
        <source>Sum the light, not the picture's numbers: highlights streak bright</source>
        <translation>Sum the light, not the picture's numbers: highlights streak bright</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Make</source>
        <translation>&amp;Make</translation>
    </message>
    <message>
        <source>AspectRatio</source>
        <translation>&amp;Aspect Ratio</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>すべてのファイル</source>
        <translation>All supported pictures</translation>
    </message>
    <message>
        <source>JPEG イメージファイル</source>
        <translation>JPEG pictures</translation>
    </message>
    <message>
        <source>PNG イメージファイル</source>
        <translation>PNG pictures</translation>
    </message>
    <message>
        <source>TIFF イメージファイル</source>
        <translation>TIFF pictures</translation>
    </message>
    <message>
        <source>WebP イメージファイル</source>
        <translation>WebP pictures</translation>
    </message>
    <message>
        <source>HEIF イメージファイル</source>
        <translation>HEIF and AVIF pictures</translation>
    </message>
    <message>
        <source>ビットマップ</source>
        <translation>Bitmaps</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>accept only picture files (JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF, BMP)</source>
        <translation>Only pictures (JPEG, PNG, TIFF, WebP, HEIC/HEIF, AVIF or BMP) can be dropped.</translation>
    </message>
    <message>
        <source>Unsupported Clipboard Format</source>
        <translation>The clipboard holds no picture that can be pasted.</translation>
    </message>
    <message>
        <source>no input bitmap</source>
        <translation>There is no picture to work on. Open or paste one first.</translation>
    </message>
    <message>
        <source>AVIF イメージファイル</source>
        <translation>AVIF pictures</translation>
    </message>
    <message>
        <source>%1 を開いています</source>
        <translation>Opening %1</translation>
    </message>
    <message>
        <source>貼り付けています</source>
        <translation>Pasting</translation>
    </message>
    <message>
        <source>%1 を保存しています</source>
        <translation>Saving %1</translation>
    </message>
    <message>
        <source>%1 を16ビットで保存しています</source>
        <translation>Saving %1 at 16 bits a channel</translation>
    </message>
    <message>
        <source>%1 を16ビットで保存しました</source>
        <translation>Saved %1 at 16 bits a channel</translation>
    </message>
    <message>
        <source>クリップボードにコピーしています</source>
        <translation>Copying to the clipboard</translation>
    </message>
    <message>
        <source>%1 には保存できません。保存できる名前の末尾: %2</source>
        <translation>Cannot save %1: Velmora writes names ending in %2.</translation>
    </message>
    <message>
        <source>already running?</source>
        <translation>A make is already running.</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>%1 sec (%2 x %3)</source>
        <translation>%1 s (%2 × %3)</translation>
    </message>
    <message>
        <source>no output bitmap</source>
        <translation>There is no result to save yet. Make one first.</translation>
    </message>
    <message>
        <source>%1% %2/%3 lines</source>
        <translation>%1% %2/%3 lines</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Depth of Red</source>
        <translation>Depth of red</translation>
    </message>
    <message>
        <source>Depth of Green</source>
        <translation>Depth of green</translation>
    </message>
    <message>
        <source>Depth of Blue</source>
        <translation>Depth of blue</translation>
    </message>
    <message>
        <source>処理前の画像</source>
        <translation>Source picture</translation>
    </message>
    <message>
        <source>処理後の画像</source>
        <translation>Result picture</translation>
    </message>
    <message>
        <source>スポットマーカー</source>
        <translation>Spot marker</translation>
    </message>
    <message>
        <source>保護ブラシ(&amp;B)</source>
        <translation>Protect &amp;Brush</translation>
    </message>
    <message>
        <source>保護マスクを表示(&amp;W)</source>
        <translation>Sho&amp;w Protect Mask</translation>
    </message>
    <message>
        <source>保護マスクを消去(&amp;E)</source>
        <translation>&amp;Erase Protect Mask</translation>
    </message>
</context>
<context>
    <name>velmora::TPaintPanel</name>
    <message>
        <source>Width = %1<byte value="xd"/>
Height = %2</source>
        <translation>Width = %1<byte value="xd"/>
Height = %2</translation>
    </message>
</context>
<context>
    <name>velmora::TProtectBrush</name>
    <message>
        <source>ブラシの大きさ</source>
        <translation>Brush size</translation>
    </message>
    <message>
        <source>%1 px</source>
        <translation>%1 px</translation>
    </message>
</context>
</TS>
