# Gathers the Windows program folder: the program, its icon, every DLL it and its Qt plugins load that Windows
# itself does not provide (followed through each DLL's own imports), the plugins, and Qt's Japanese texts.
# CMake cannot read a Windows program's imports when cross-compiling, so objdump does it here.
# Needs PREFIX (the cross-built Qt and libraries).

gather_folder() { # program.exe folder
    local exe=$1 out=$2
    local search=("$PREFIX/qt/bin" "$PREFIX/deps/bin" /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
    rm -rf "$out"
    mkdir -p "$out"/{platforms,imageformats,styles,translations}
    cp "$exe" "$(dirname "$exe")/app_icon.ico" "$out/"
    cp "$PREFIX/qt/plugins/platforms/qwindows.dll" "$out/platforms/"
    cp "$PREFIX/qt/plugins/imageformats/qico.dll" "$out/imageformats/"
    cp "$PREFIX/qt/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
    cp /usr/share/qt6/translations/qtbase_ja.qm "$out/translations/"
    local queue=("$out/verindo.exe" "$out"/platforms/*.dll "$out"/imageformats/*.dll "$out"/styles/*.dll)
    local -A seen=()
    while ((${#queue[@]})); do
        local file=${queue[0]}
        queue=("${queue[@]:1}")
        local dll
        for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
            local key=${dll,,}
            [[ -n ${seen[$key]:-} ]] && continue
            seen[$key]=1
            local dir
            for dir in "${search[@]}"; do
                if [[ -f $dir/$dll ]]; then
                    cp "$dir/$dll" "$out/"
                    queue+=("$dir/$dll")
                    break
                fi
            done
            # Not found: a DLL of Windows itself (KERNEL32, USER32, api-ms-win-*), present on every machine.
        done
    done
    # Symbols are of no use to a user and make the zip four times as large.
    x86_64-w64-mingw32-strip --strip-unneeded "$out"/*.exe "$out"/*.dll "$out"/*/*.dll
    # A folder that lacks one of these starts without a window or without Japanese dialogs.
    local needed
    for needed in verindo.exe app_icon.ico Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
                  imageformats/qico.dll translations/qtbase_ja.qm libpoppler-cpp-0.dll libzip.dll libpugixml.dll; do
        [[ -f $out/$needed ]] || { echo "windows: the program folder lacks $needed"; return 1; }
    done
}
